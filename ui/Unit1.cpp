#include "ui/Unit1.h"

#include <string>
#include <utility>
#include <vector>

#include "convert/chars/shown.h"
#include "convert/document.h"

Tmainform* mainform = nullptr;

using namespace forms;

namespace {

const char* const Label1Caption =
    "Plumlets by Norvane allows converting large files to small text files. When trying to open "
    "large file, for example .htm page on your PDA it is not handy to work with this file, "
    "unnecessary structures and pictures slows you work much.";
const char* const Label2Caption =
    "Plumlets makes a little and easy editable text file from other heavily -formatted files.";
const char* const Label6Caption =
    "If you think that application like this should support some other document formats, for "
    "example .doc or .xls or .pdf, then please, let us know, we'd be glad to implement new "
    "features. Write to us through the feedback form at www.example.org or by e-mail to "
    "plumlets@example.org.";
const char* const Label5Caption = "Plumlets " PLUMLETS_VERSION " - www.example.org";
// Books, office documents and PDF documents between the two, so that pages
// stay first and chosen at start. The legacy .doc and .xls are offered with
// their newer kinds: a file is read as what its content says it is.
const char* const PageFilter =
    "Web-Pages (*.htm;*.html)|*.htm;*.html|E-books (*.epub)|*.epub|"
    "Documents (*.doc;*.docx;*.odt)|*.doc;*.docx;*.odt|Spreadsheets (*.xls;*.xlsx;*.ods)|*.xls;*.xlsx;*.ods|"
    "PDF documents (*.pdf)|*.pdf|All Files (*.*)|*.*";
// The save dialog's file types say which text is written; each shows every
// file and adds no extension to the name.
const char* const TextFilter =
    "Text as on the page (*.*)|*.*|Text for reading, UTF-8 (*.*)|*.*|Article for reading, UTF-8 (*.*)|*.*";
constexpr int ReadingTextType = 2;
constexpr int ArticleType = 3;  // the reading text of the page's main content

// The sentence the window shows after a conversion that went wrong, naming
// the file concerned and the system's reason where there is one; "" when
// there is nothing to tell (success is silent). A failed conversion writes
// nothing: an existing text file stays as it was. Names and reasons from
// inside a book show their control characters escaped, and are bounded.
std::string ConversionMessage(const htm2txt::DocumentOutcome& Outcome, const std::string& Source,
                              const std::string& Destination) {
  auto Quoted = [](const std::string& Name) {
    std::string Out(1, '"');
    Out += htm2txt::Shown(Name, 4096);
    return Out += '"';
  };
  const std::string Page = Quoted(Source);
  const std::string Text = Quoted(Destination);
  // The file layer's reason reads on from the file's name ("could not be
  // opened: Access is denied", "is not a regular file").
  auto Said = [&](const char* Otherwise) {
    return Outcome.Reason.empty() ? std::string(Otherwise) : htm2txt::Shown(Outcome.Reason, 4096);
  };
  const std::string Noun = htm2txt::SourceNoun(Outcome);
  switch (Outcome.Status) {
    case htm2txt::ConvertStatus::BookUnreadable:
      return "The " + Noun + " " + Page + " cannot be read (" + Said("it is damaged") + "), so nothing was written.";
    case htm2txt::ConvertStatus::BookProtected:
      // An office document's or a PDF's reason names its password; a book's
      // lock is DRM.
      if (Outcome.Reason.find("password") != std::string::npos)
        return "The file " + Page + " is protected by a password and cannot be read, so nothing was written.";
      return "The book " + Page + " is protected (DRM) and cannot be read, so nothing was written.";
    case htm2txt::ConvertStatus::BookIncomplete:
      return "Part of the " + Noun + " " + Page + " could not be read (" + Said("a chapter is missing") +
             "); the text file " + Text + " holds the rest of the " + Noun + ".";
    case htm2txt::ConvertStatus::TextTooLong:
      return "The " + Noun + " " + Page + " is too large to convert (" + Said("its text grew past 1 GB") +
             "; it may be a zip bomb), so nothing was written.";
    case htm2txt::ConvertStatus::NothingToRead:
      return "The file " + Page + " " + Said("holds no text that can be read") + ", so nothing was written.";
    case htm2txt::ConvertStatus::SourceChanged:
      return "The page " + Page + " changed while it was being read, so nothing was written.";
    case htm2txt::ConvertStatus::InternalError:
      return "The program failed while converting " + Page + " (an internal error), so nothing was written.";
    case htm2txt::ConvertStatus::Done:
      return "";
    case htm2txt::ConvertStatus::NoDestination:   // the save dialog always names a file
    case htm2txt::ConvertStatus::UnknownCharset:  // the window names no character set
      return "The page " + Page + " could not be converted, so nothing was written.";
    case htm2txt::ConvertStatus::SameFile:
      return "The text file " + Text + " would replace the page itself, so nothing was written. "
             "Please choose another name for the text file.";
    case htm2txt::ConvertStatus::SourceNotOpened:
      if (Source.empty()) return "No page was named in the Source file box, so nothing was written to " + Text + ".";
      return "The page " + Page + " " + Said("could not be opened") + ", so nothing was written.";
    case htm2txt::ConvertStatus::SourceReadFailed:
      return "The page " + Page + " " + Said("could not be read to the end") + ", so nothing was written.";
    case htm2txt::ConvertStatus::DestinationFailed:
      return "The text file " + Text + " " + Said("could not be written") + ", so nothing was written.";
    case htm2txt::ConvertStatus::TempFileFailed:
      if (!Outcome.Reason.empty())
        return "The page " + Page + " could not be converted (" + Said("") + "), so nothing was written to " + Text + ".";
      return "The page " + Page + " holds a value too long to keep in memory, and no temporary file "
             "could be made for it, so nothing was written to " + Text + ".";
    case htm2txt::ConvertStatus::OutOfMemory:
      return "The computer ran out of memory while converting the page " + Page + ", so nothing was written to " +
             Text + ".";
  }
  return "";
}

// Why a page given on the command line or dropped onto the window cannot be
// picked; "" when it can.
std::string NotPickable(const std::string& Page) {
  const std::string Named = "\"" + Page + "\"";
  switch (FileKind(Page)) {
    case TFileKind::Regular:
      return "";
    case TFileKind::Missing:
      return "The page " + Named + " does not exist, so it was not picked.";
    case TFileKind::Folder:
      return Named + " is a folder, not a page, so it was not picked.";
    case TFileKind::Other:
      break;
  }
  return Named + " is not a regular file (it may be a device or a pipe), so it was not picked.";
}

}  // namespace

Tmainform::Tmainform(TComponent* Owner) : TForm(Owner) {
  SetName("mainform");
  SetBounds(192, 107, 448, 314);
  SetCaption("Plumlets, by Norvane");
  SetColor(clBtnFace);
  SetFont(TFont{"MS Sans Serif", -11, clWindowText});
  SetConstraints({448, 314});  // the designed size: no control is ever cut off
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnDropFiles = [this](TObject* Sender, const std::vector<std::string>& Files) { FormDropFiles(Sender, Files); };

  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetBounds(8, 8, 425, 41);
  Label1->SetWordWrap(true);
  Label1->SetCaption(Label1Caption);

  Label2 = new TLabel(this);
  Label2->SetName("Label2");
  Label2->SetBounds(8, 56, 425, 26);
  Label2->SetWordWrap(true);
  Label2->SetCaption(Label2Caption);

  Label3 = new TLabel(this);
  Label3->SetName("Label3");
  Label3->SetBounds(16, 96, 53, 13);
  Label3->SetCaption("Source file:");

  SpeedButton1 = new TSpeedButton(this);
  SpeedButton1->SetName("SpeedButton1");
  SpeedButton1->SetBounds(408, 112, 23, 22);
  SpeedButton1->SetCaption("...");
  SpeedButton1->SetShortCutKey('O');
  SpeedButton1->OnClick = [this](TObject* Sender) { SpeedButton1Click(Sender); };

  Label5 = new TLabel(this);
  Label5->SetName("Label5");
  Label5->SetBounds(0, 274, 440, 13);
  Label5->SetAlign(TAlign::alBottom);
  Label5->SetAlignment(TAlignment::taCenter);
  Label5->SetCaption(Label5Caption);

  Bevel1 = new TBevel(this);
  Bevel1->SetName("Bevel1");
  Bevel1->SetBounds(8, 192, 425, 17);
  Bevel1->SetShape(TBevelShape::bsTopLine);

  Label6 = new TLabel(this);
  Label6->SetName("Label6");
  Label6->SetBounds(7, 200, 426, 57);
  Label6->SetAutoSize(false);
  Label6->SetWordWrap(true);
  Label6->SetCaption(Label6Caption);

  Edit1 = new TEdit(this);
  Edit1->SetName("Edit1");
  Edit1->SetBounds(8, 112, 393, 21);
  Edit1->SetTabOrder(0);
  Label3->SetFocusControl(Edit1);

  Button1 = new TButton(this);
  Button1->SetName("Button1");
  Button1->SetBounds(224, 152, 209, 25);
  Button1->SetCaption("Make a Plumlet from Web-Page");
  Button1->SetTabOrder(1);
  Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };

  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->SetName("OpenDialog1");
  OpenDialog1->SetFilter(PageFilter);
  OpenDialog1->SetFilterIndex(1);

  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->SetName("SaveDialog1");
  SaveDialog1->SetFilter(TextFilter);
  SaveDialog1->SetFilterIndex(1);
}

void Tmainform::ApplyEnablingRule() {
  Button1->SetEnabled(false);
  if (!Edit1->Text().empty()) Button1->SetEnabled(true);
}

std::string Tmainform::PickPage(const std::string& Page) {
  std::string Message = NotPickable(Page);
  if (!Message.empty()) return Message;
  OpenDialog1->SetFileName(Page);
  Edit1->SetText(Page);
  PickedPage_ = Page;
  PickedShown_ = Edit1->Text();
  SaveDialog1->SetFileName(Edit1->Text() + ".txt");
  ApplyEnablingRule();
  return "";
}

// The enabling rule, then the page named on the command line, if any.
void Tmainform::FormCreate(TObject*) {
  ApplyEnablingRule();
  if (ParamCount() >= 1) StartMessage_ = PickPage(ExpandFileName(ParamStr(1)));
}

void Tmainform::FormShow(TObject*) {
  if (StartMessage_.empty()) return;
  const std::string Message = std::move(StartMessage_);
  StartMessage_.clear();
  MessageDlg(Message, TMsgDlgType::mtError);
}

void Tmainform::FormDropFiles(TObject*, const std::vector<std::string>& Files) {
  const std::string Message = PickPage(ExpandFileName(Files.front()));
  if (!Message.empty()) MessageDlg(Message, TMsgDlgType::mtError);
}

void Tmainform::SpeedButton1Click(TObject*) {
  if (OpenDialog1->Execute()) {
    Edit1->SetText(OpenDialog1->FileName());
    SaveDialog1->SetFileName(Edit1->Text() + ".txt");
  }
  ApplyEnablingRule();
}

void Tmainform::Button1Click(TObject*) {
  if (!SaveDialog1->Execute()) return;
  // A picked page whose name the box cannot show as it is (bytes that are
  // not UTF-8) converts by its own name while the box and the save dialog
  // still show what they were given.
  const bool AsPicked = !PickedPage_.empty() && Edit1->Text() == PickedShown_;
  const std::string Source = AsPicked ? PickedPage_ : Edit1->Text();
  const std::string Destination =
      AsPicked && SaveDialog1->FileName() == PickedShown_ + ".txt" ? PickedPage_ + ".txt" : SaveDialog1->FileName();
  htm2txt::DocumentSource From;
  From.Path = Source;
  htm2txt::DocumentDestination To;
  To.Path = Destination;
  htm2txt::ConvertOptions Options;
  if (SaveDialog1->FilterIndex() == ReadingTextType) Options.Kind = htm2txt::TextKind::Reading;
  if (SaveDialog1->FilterIndex() == ArticleType) Options.Kind = htm2txt::TextKind::Reading, Options.Article = true;
  htm2txt::DocumentOutcome Outcome;
  {
    // The window does not repaint while the page converts; the pointer is
    // the one sign of work on a large page. Every book is bounded (its
    // package, its messages, the bytes its chapters inflate), so no file
    // holds the window for more than a second or two.
    TBusyCursor Busy;
    Outcome = htm2txt::ConvertDocument(From, To, Options);
  }
  const std::string Message = ConversionMessage(Outcome, Source, Destination);
  if (!Message.empty()) MessageDlg(Message, TMsgDlgType::mtError);
}
