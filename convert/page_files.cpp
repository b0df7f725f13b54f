// The file entry point: a page file converted into a text file, with the
// guard that a text file never replaces its own page. The page is opened
// before anything is written, and the text takes its place only when it is
// complete, so a page that cannot be read, or any later failure, leaves an
// existing text as it was.
#include "convert/page_files.h"

#include "platform/files.h"

namespace htm2txt {

namespace {

int32_t ReadPage(void* Context, char* Buffer, int32_t Count) {
  return platform::ReadSource(*static_cast<platform::SourceFile*>(Context), Buffer, Count);
}

bool WriteText(void* Context, const char* Bytes, std::size_t Count) {
  return platform::WriteText(*static_cast<platform::TextFile*>(Context), Bytes, Count);
}

bool OpenPage(const PageFiles& Files, platform::SourceFile& Page) {
  if (Files.FromStandardInput) {
    platform::UseStandardInput(Page);
    return true;
  }
  return platform::OpenSource(Files.Source, Page);
}

bool BeginText(const PageFiles& Files, platform::TextFile& Text) {
  if (Files.ToStandardOutput) {
    platform::UseStandardOutput(Text);
    return true;
  }
  return platform::BeginText(Files.Destination,
                             Files.DestinationDerived ? platform::TextPath::Derived : platform::TextPath::Named,
                             Text);
}

// Whatever ends the run, thrown memory included, an unfinished text is
// removed and the page closed.
struct OpenFiles {
  platform::SourceFile Page;
  platform::TextFile Text;
  ~OpenFiles() {
    platform::AbandonText(Text);
    platform::CloseSource(Page);
  }
};

PageOutcome ConvertFiles(const PageFiles& Files, const ConvertOptions& Options) {
  if (!Files.ToStandardOutput && Files.Destination.empty()) return {ConvertStatus::NoDestination, ""};
  // The names answer first, also for a page that cannot be opened; the open
  // page decides once the text's file is known, so a name changed in between
  // cannot deceive the guard.
  if (!Files.FromStandardInput && !Files.ToStandardOutput && platform::IsSameFile(Files.Source, Files.Destination))
    return {ConvertStatus::SameFile, ""};

  OpenFiles Open;
  platform::SourceFile& Page = Open.Page;
  platform::TextFile& Text = Open.Text;
  if (!OpenPage(Files, Page)) return {ConvertStatus::SourceNotOpened, Page.Error};
  if (!BeginText(Files, Text)) return {ConvertStatus::DestinationFailed, Text.Error};
  if (platform::IsSameFile(Page, Text)) return {ConvertStatus::SameFile, ""};
  const int64_t Size = Files.FromStandardInput ? UnknownSize : Page.Size;
  PageOutcome Outcome{ConvertStream(Size, PageReader{&Page, ReadPage}, TextWriter{&Text, WriteText}, Options), ""};
  if (Outcome.Status == ConvertStatus::SourceReadFailed) Outcome.Reason = Page.Error;
  if (Outcome.Status == ConvertStatus::DestinationFailed) Outcome.Reason = Text.Error;
  if (Outcome.Status == ConvertStatus::Done && !platform::CommitText(Text))
    Outcome = {ConvertStatus::DestinationFailed, Text.Error};
  return Outcome;  // after a failure Open drops the text: the old one stays
}

}  // namespace

PageOutcome ConvertPageFiles(const PageFiles& Files, const ConvertOptions& Options) noexcept {
  // The run and the file layer catch what they throw; this is the last
  // guard, so the caller never sees an exception.
  try {
    return ConvertFiles(Files, Options);
  } catch (...) {
    return {ConvertStatus::OutOfMemory, ""};
  }
}

ConvertStatus ConvertPage(const std::string& Source, const std::string& Destination,
                          const ConvertOptions& Options) noexcept {
  try {
    PageFiles Files;
    Files.Source = Source;
    Files.Destination = Destination;
    return ConvertPageFiles(Files, Options).Status;
  } catch (...) {
    return ConvertStatus::OutOfMemory;
  }
}

}  // namespace htm2txt
