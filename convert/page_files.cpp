// The file entry point: a page file converted into a text file, with the
// guard that a text file never replaces its own page.
#include "convert/htm2txt.h"
#include "platform/files.h"

namespace htm2txt {

namespace {

int32_t ReadPage(void* Context, char* Buffer, int32_t Count) {
  return platform::ReadSource(*static_cast<platform::SourceFile*>(Context), Buffer, Count);
}

bool WriteText(void* Context, const char* Bytes, std::size_t Count) {
  return platform::WriteText(*static_cast<platform::TextFile*>(Context), Bytes, Count);
}

bool DropText(void*, const char*, std::size_t) { return false; }

ConvertStatus ConvertFiles(const std::string& Source, const std::string& Destination,
                           const ConvertOptions& Options) {
  if (Destination.empty()) return ConvertStatus::NoDestination;
  // Emptying the text file would empty the page before it is read. The names
  // answer first (also where the text file cannot be opened for writing);
  // the open files decide before anything is emptied, so a name changed in
  // between cannot deceive the guard.
  if (platform::IsSameFile(Source, Destination)) return ConvertStatus::SameFile;

  platform::TextFile Text;
  bool Created = platform::OpenText(Destination, Text);
  platform::SourceFile Page;
  const bool Opened = platform::OpenSource(Source, Page);
  if (Created && (Opened ? platform::IsSameFile(Page, Text) : platform::IsSameFile(Source, Text))) {
    platform::CloseText(Text);
    if (Opened) platform::CloseSource(Page);
    return ConvertStatus::SameFile;
  }
  if (Created && !platform::TruncateText(Text)) {
    platform::CloseText(Text);
    Created = false;
  }
  if (!Opened) {
    if (Created) platform::CloseText(Text);
    return Created ? ConvertStatus::SourceNotOpened : ConvertStatus::DestinationFailed;
  }
  // Without a text file the page is still read to its end; the text is lost.
  TextWriter Writer = Created ? TextWriter{&Text, WriteText} : TextWriter{nullptr, DropText};
  ConvertStatus Status = ConvertStream(Page.Size, PageReader{&Page, ReadPage}, Writer, Options);
  bool Closed = !Created || platform::CloseText(Text);
  platform::CloseSource(Page);
  if (!Created) return ConvertStatus::DestinationFailed;
  if (Status == ConvertStatus::Done && !Closed) return ConvertStatus::DestinationFailed;
  return Status;
}

}  // namespace

ConvertStatus ConvertPage(const std::string& Source, const std::string& Destination,
                          const ConvertOptions& Options) noexcept {
  // The run and the file layer catch what they throw; this is the last
  // guard, so the caller never sees an exception.
  try {
    return ConvertFiles(Source, Destination, Options);
  } catch (...) {
    return ConvertStatus::OutOfMemory;
  }
}

}  // namespace htm2txt
