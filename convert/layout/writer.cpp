// The writer of reading text. Two flows of text share its rules (flow.h):
// the body, written into the run's output as it comes, and the notes, held
// (as a HeldValue, in bounded memory) until the end of the chapter or
// document. This file holds the writer itself: the frame, the notes and
// chapters, and the calls readers make; text_flow.cpp the words and lines,
// blocks.cpp the blocks.
#include "convert/layout/writer.h"

#include <array>
#include <string>

#include "convert/layout/flow.h"
#include "convert/source/held_value.h"

namespace htm2txt::layout {

namespace {

bool Keep(HeldValue& Into, const char* Bytes, std::size_t Count) {
  Into.Append(Bytes, Count);
  return !Into.Failed();
}

bool HoldInto(void* Context, const char* Bytes, std::size_t Count) {
  return Keep(*static_cast<HeldValue*>(Context), Bytes, Count);
}

}  // namespace

// ---------------------------------------------------------------------------
// The writer: the frame, the two flows, chapters.

class WriterState {
 public:
  WriterState(Output& Out, const WriterOptions& Options, Flow*& Live) : Out(Out), Live(Live) {
    std::string_view Eol = Options.LfLineEnds ? "\n" : "\r\n";
    for (Flow* F : {&Body, &Notes}) {
      F->Eol = Eol;
      F->Links = Options.Links;
      F->Owner = this;
    }
    Body.Out = &Out;
    Body.Frame = this;
    Body.FrameDone = &FrameDone;
    NotesOut.Status = &NotesStatus;
    NotesOut.Writer = TextWriter{&NotesText, HoldInto};
    Notes.Out = &NotesOut;
    Switch(&Body);
  }

  Output& Out;
  Flow*& Live;  // the Writer's: Now, or none once stopped or finished
  bool Failed = false;

  // The frame's fields until it is written.
  std::array<HeldValue, 5> Fields;
  std::array<bool, 5> FieldHasText{};
  bool FrameDone = false;

  Flow Body, Notes;
  Flow* Now = nullptr;
  int64_t NoteDepth = 0;
  Output NotesOut;
  ConvertStatus NotesStatus = ConvertStatus::Done;
  HeldValue NotesText;

  bool InChapter = false;
  bool TextBefore = false;  // an earlier chapter had text (or notes)

  void Switch(Flow* To) {
    Now = To;
    if (!Failed) Live = To;
  }
  void Stop() {
    Failed = true;
    Live = nullptr;
  }

  void WriteFrame();
  bool WriteCollapsed(HeldValue& Value);
  void EndBody();
  void Begin(BlockKind Kind, const BlockParams& Params);
  void End(BlockKind Kind);
};

void WriteFrame(WriterState& W) { W.WriteFrame(); }
void Stop(WriterState& W) { W.Stop(); }
void BeginApart(WriterState& W, BlockKind Kind, const BlockParams& Params) { W.Begin(Kind, Params); }
void EndApart(WriterState& W, BlockKind Kind) { W.End(Kind); }

// The value with its white space collapsed, when it is short enough to
// compare (a frame's line of a few words): false for a longer one.
bool CollapsedCopy(HeldValue& Value, std::string& Into) {
  constexpr std::size_t CompareLimit = 4096;
  Into.clear();
  bool Lead = false, Apart = false, Short = true;
  bool Read = Value.StreamOut([&](const char* Bytes, std::size_t Count) {
    if (!Short) return;
    ScanWords(
        Bytes, Bytes + Count, Lead,
        [&](const char* p, std::size_t n) {
          if (!Into.empty() && Apart) Into += ' ';
          Into.append(p, std::min(n, CompareLimit));
          Apart = false;
          Short = Short && Into.size() < CompareLimit;
        },
        [&] { Apart = true; });
  });
  return Read && Short && !Into.empty();
}

bool WriterState::WriteCollapsed(HeldValue& Value) {
  bool Lead = false, Started = false, Apart = false;
  bool Read = Value.StreamOut([&](const char* Bytes, std::size_t Count) {
    ScanWords(
        Bytes, Bytes + Count, Lead,
        [&](const char* p, std::size_t n) {
          if (Started && Apart) PutByte(Out, ' ');
          Put(Out, p, n);
          Started = true;
          Apart = false;
        },
        [&] { Apart = true; });
  });
  Value.Clear();
  return Read;
}

void WriterState::WriteFrame() {
  FrameDone = true;
  Body.Gap = 0;
  constexpr std::array<std::string_view, 5> Labels = {"Title: ", "Author: ", "Date: ", "Description: ",
                                                      "Keywords: "};
  // A description or keywords that say again what the title (or the
  // description) says are left out.
  std::array<std::string, 5> Said;
  auto Repeats = [&](std::size_t i, std::initializer_list<Field> Before) {
    if (!CollapsedCopy(Fields[i], Said[i])) return false;
    for (Field B : Before)
      if (FieldHasText[static_cast<std::size_t>(B)] && Said[static_cast<std::size_t>(B)] == Said[i]) return true;
    return false;
  };
  for (Field F : {Field::Title, Field::Description})
    if (FieldHasText[static_cast<std::size_t>(F)]) CollapsedCopy(Fields[static_cast<std::size_t>(F)], Said[static_cast<std::size_t>(F)]);
  const auto Description = static_cast<std::size_t>(Field::Description), Keywords = static_cast<std::size_t>(Field::Keywords);
  if (FieldHasText[Keywords] && Repeats(Keywords, {Field::Title, Field::Description})) FieldHasText[Keywords] = false;
  if (FieldHasText[Description] && Repeats(Description, {Field::Title})) FieldHasText[Description] = false;
  bool Any = false;
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    if (!FieldHasText[i]) continue;
    Any = true;
    Put(Out, Labels[i]);
    if (!WriteCollapsed(Fields[i])) return Stop();
    Put(Out, Body.Eol);  // (not through the body, which may be holding a row)
  }
  for (HeldValue& F : Fields) F.Clear();
  if (!Any) return;
  Put(Out, Body.Eol);
  Put(Out, "Content:");
  Put(Out, Body.Eol);
  Body.Column0 = true;
}

// The body's end (of a chapter or the document): its last line end and
// links, then the notes gathered, set apart by an empty line.
void WriterState::EndBody() {
  Switch(&Body);
  NoteDepth = 0;
  Body.Finish();
  Notes.Finish();
  Flush(NotesOut);
  if (NotesStatus != ConvertStatus::Done) Stop();
  if (Failed) return;
  if (!NotesText.empty()) {
    if (Body.Written) Body.PutEol();
    if (!NotesText.StreamOut([this](const char* Bytes, std::size_t Count) { Put(Out, Bytes, Count); })) Stop();
  }
  TextBefore = Body.Written || !NotesText.empty();
  NotesText.Clear();
  Notes.Reset();
}

// Notes and chapters: the writer's, not a flow's.
void WriterState::Begin(BlockKind Kind, const BlockParams& Params) {
  if (Kind == BlockKind::Note) {
    if (NoteDepth++ > 0) return;
    Switch(&Notes);
    Notes.Break(1);
    // Its marker with white space collapsed, cut where a character begins.
    std::array<char, 24>& M = Notes.NoteMarker;
    std::size_t Length = 0;
    bool Apart = false;
    for (char c : Params.Marker) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        Apart = Length > 0;
        continue;
      }
      if (Length + (Apart ? 2 : 1) > M.size()) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {
          while (Length > 0 && (static_cast<unsigned char>(M[Length - 1]) & 0xC0) == 0x80) --Length;
          if (Length > 0) --Length;  // the character's first byte
        }
        break;
      }
      if (Apart) M[Length++] = ' ';
      M[Length++] = c;
      Apart = false;
    }
    Notes.NoteMarkerLength = static_cast<uint8_t>(Length);
    return;
  }
  if (InChapter) End(BlockKind::Chapter);
  if (Failed) return;
  if (!FrameDone) WriteFrame();
  InChapter = true;
  Body.Reset();
  if (TextBefore) {
    // An empty line between the text before and the chapter's first word
    // (its heading, marked, shows where it begins).
    Body.Written = true;
    Body.Gap = 2;
  }
}

void WriterState::End(BlockKind Kind) {
  if (Kind == BlockKind::Note) {
    if (NoteDepth > 0 && --NoteDepth == 0) Switch(&Body);
    return;
  }
  if (!InChapter) return;
  InChapter = false;
  EndBody();
  Body.Reset();
}

Writer::Writer(Output& Out, const WriterOptions& Options) : State(new WriterState(Out, Options, Live)) {}

Writer::~Writer() { delete State; }

void Writer::FieldText(Field F, std::string_view Utf8) {
  if (Live == nullptr || State->FrameDone) return;
  const auto i = static_cast<std::size_t>(F);
  if (i >= State->Fields.size()) return;
  if (!Keep(State->Fields[i], Utf8.data(), Utf8.size())) return State->Stop();
  if (!State->FieldHasText[i]) State->FieldHasText[i] = HoldsWord(Utf8);
}

void Writer::EndFrame() {
  if (Live != nullptr && !State->FrameDone) State->WriteFrame();
}

bool Writer::FrameDone() const { return State->FrameDone; }

bool Writer::InTable() const { return State->Now->TopOfKind(KTable) > 0; }

void Writer::Space() {
  if (Live != nullptr) Live->Space();
}

void Writer::LineBreak() {
  if (Live != nullptr) Live->LineBreak();
}

void Writer::Rule() {
  if (Live == nullptr) return;
  if (Live->Holding && Live->InCell()) Live->ToBlocks();
  if (Live->InCell()) return Live->Space();
  Live->Break(2);
  Live->RulePending = true;
}

void Writer::BeginSpan(Span S) {
  if (Live != nullptr) Live->OpenMark(S);
}

void Writer::EndSpan(Span S) {
  if (Live != nullptr) Live->CloseMark(S);
}

void Writer::BeginImage() {
  if (Live != nullptr) Live->BeginImage();
}

void Writer::EndImage() {
  if (Live != nullptr) Live->EndImage();
}

void Writer::BeginLink() {
  if (Live != nullptr) Live->BeginLink();
}

void Writer::LinkTarget(std::string_view Utf8) {
  if (Live != nullptr) Live->LinkTarget(Utf8);
}

void Writer::EndLink() {
  if (Live != nullptr) Live->CloseLink();
}

void Writer::NoteReference(std::string_view Marker) {
  if (Live == nullptr) return;
  Live->OpenMark(Span::Superscript);
  Live->FlowText(Marker);
  Live->CloseMark(Span::Superscript);
}

void Writer::Finish() {
  if (Live == nullptr) return;
  WriterState& W = *State;
  if (W.InChapter) W.End(BlockKind::Chapter);
  if (!W.FrameDone && !W.Failed) W.WriteFrame();
  if (W.Failed) return;
  W.EndBody();
  Live = nullptr;
}

bool Writer::Stopped() const { return State->Failed; }

}  // namespace htm2txt::layout
