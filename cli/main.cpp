// htm2txt: the conversion as a command. Parses the command line, plans which
// page goes to which text file, checks the whole plan before anything is
// written, runs it (several pages at once) and answers an exit status:
// 0 every page converted, 1 some page failed or the plan was refused, 2 the
// command line was wrong.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/book.h"
#include "convert/encoding.h"
#include "convert/htm2txt.h"
#include "platform/command.h"
#include "platform/files.h"

namespace {

using htm2txt::ConvertStatus;

// "-" as a page is standard input, as a text file standard output.
const std::string Stream = "-";

// One page of more than this shows the progress line too.
constexpr int64_t BigPage = 50'000'000;

struct Settings {
  std::vector<std::string> Pages;
  std::optional<std::string> Output;  // -o
  std::optional<std::string> Folder;  // -d
  bool Recursive = false;
  unsigned Jobs = 0;  // 0: one per core
  bool Quiet = false;
  bool Verbose = false;  // -v: each page's encoding on standard error
  std::optional<std::string> Charset;  // --charset; Options.Charset views it
  htm2txt::ConvertOptions Options;
};

struct Job {
  std::string Page;  // a path, or "-"
  std::string Text;  // a path, or "-"
  platform::PathInfo About;  // the page's, when it was planned
};

// What the plan holds: the jobs, the pages that failed while it was made
// (missing, a folder without -r, ...), and the reasons to refuse it whole.
struct Plan {
  std::vector<Job> Jobs;
  std::vector<std::string> Failures;
  std::vector<std::string> Refusals;
};

std::string Message(const std::string& Path, const std::string& Reason) {
  return "htm2txt: " + Path + ": " + Reason + "\n";
}

// ---------------------------------------------------------------------------
// The command line.

enum class Parsed { Run, Done, UsageError };

// "1000", "64k", "500M", "1G" (powers of 1024), at least 1.
std::optional<int64_t> ParseSize(const std::string& Text) {
  int64_t Value = 0;
  std::size_t i = 0;
  for (; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i) {
    if (Value > (INT64_MAX - 9) / 10) return std::nullopt;
    Value = Value * 10 + (Text[i] - '0');
  }
  if (i == 0) return std::nullopt;
  int Shift = 0;
  if (i + 1 == Text.size()) {
    switch (Text[i]) {
      case 'k': case 'K': Shift = 10; break;
      case 'm': case 'M': Shift = 20; break;
      case 'g': case 'G': Shift = 30; break;
      default: return std::nullopt;
    }
  } else if (i != Text.size()) {
    return std::nullopt;
  }
  if (Value > (INT64_MAX >> Shift) || Value == 0) return std::nullopt;
  return Value << Shift;
}

// Why --charset LABEL cannot be used, or "". A label of the replacement
// encoding (iso-2022-kr, hz-gb-2312, ...) is refused too: it would read
// every page as one U+FFFD.
std::string CharsetError(const std::string& Label) {
  const std::optional<htm2txt::encoding::Encoding> Named = htm2txt::encoding::FromLabel(Label);
  if (!Named)
    return "--charset \"" + Label +
           "\": no character set has this label (the labels are the Encoding Standard's, such as windows-1251)";
  if (*Named == htm2txt::encoding::Encoding::Replacement)
    return "--charset \"" + Label + "\": this character set cannot be read (the Encoding Standard reads a page "
           "in it as one replacement character)";
  return "";
}

// What is wrong with the options taken together, or "".
std::string CombinationError(const Settings& S) {
  const bool FromInput = std::find(S.Pages.begin(), S.Pages.end(), Stream) != S.Pages.end();
  if (S.Pages.empty()) return "no page named";
  if (S.Output && S.Folder) return "-o and -d cannot be used together";
  if (S.Output && (S.Pages.size() > 1 || S.Recursive)) return "-o takes exactly one page";
  if (FromInput && S.Pages.size() > 1) return "- (standard input) is converted on its own";
  if (FromInput && (S.Folder || S.Recursive)) return "- (standard input) goes to standard output or to -o FILE";
  if (S.Quiet && S.Verbose) return "-q and -v cannot be used together";
  if (S.Charset) return CharsetError(*S.Charset);
  return "";
}

Parsed ParseArguments(std::vector<std::string> Args, Settings& S) {
  CLI::App App{"Turns web pages (.htm, .html) and e-books (.epub) into small plain text files.", "htm2txt"};
  App.add_option("PAGE", S.Pages, "pages or books to convert; - reads one from standard input")->type_name("");
  std::string Output, Folder;
  CLI::Option* OutputOption =
      App.add_option("-o,--output", Output, "one page's text into FILE; - writes it to standard output")
          ->type_name("FILE");
  CLI::Option* FolderOption =
      App.add_option("-d,--directory", Folder, "text files into DIR (created when missing)")->type_name("DIR");
  App.add_flag("-r,--recursive", S.Recursive, "every *.htm, *.html and *.epub below each FOLDER named as a PAGE");
  App.add_option("-j,--jobs", S.Jobs, "pages converted at once (default: one per core)")
      ->type_name("N")
      ->check(CLI::Range(1u, 4096u));
  App.add_flag("-q,--quiet", S.Quiet, "only errors");
  App.add_flag("--utf8", S.Options.Utf8, "decoded references written as UTF-8");
  App.add_flag("--skip-scripts", S.Options.SkipScripts, "leave out the text of <script> and <style> elements");
  bool Reading = false;
  App.add_flag("--reading", Reading, "reading text: the page as a browser reads it, UTF-8, no scripts");
  std::string Charset;
  CLI::Option* CharsetOption =
      App.add_option("--charset", Charset, "reading text of pages in this character set")
          ->type_name("LABEL");
  App.add_flag("--links", S.Options.Links, "reading text, each link marked [N] and listed at the end");
  App.add_flag("--lf", S.Options.LfLineEnds, "reading text with LF line ends instead of CR LF");
  App.add_flag("-v,--verbose", S.Verbose, "which character set each page was read in, and why");
  std::string MaxText;
  CLI::Option* MaxTextOption =
      App.add_option("--max-text", MaxText, "a book's text stops at SIZE bytes (k, M, G: 1024s; default 1G)")
          ->type_name("SIZE");
  bool Version = false;
  App.add_flag("--version", Version, "print the version and stop");
  App.footer(
      "Without -o or -d each PAGE's text is written beside it, as PAGE.txt.\n"
      "A book (EPUB: a zip whose first entry is its mimetype, or a name ending in\n"
      ".epub) always gives reading text: its title, authors, description and\n"
      "subjects, then its chapters in order, each one's notes after it.\n"
      "--utf8 and --skip-scripts change the page's own text; reading text is always\n"
      "UTF-8 and leaves scripts out. -v tells of reading text only.\n"
      "Exit status: 0 every page converted, 1 some page failed, 2 a usage error.\n"
      "\n"
      "Examples:\n"
      "  htm2txt saved/*.htm                      each page's text beside it\n"
      "  htm2txt -r saved -d texts                every page below saved/ into texts/\n"
      "  htm2txt --reading page.htm -o -          the reading text to standard output\n"
      "  htm2txt --charset windows-1251 --lf -v old.htm\n"
      "      old.htm's reading text into old.htm.txt, read as Cyrillic, with LF line\n"
      "      ends; standard error says \"old.htm: windows-1251 (--charset)\"\n"
      "  htm2txt book.epub                        the book's reading text into book.epub.txt");

  std::string Error;
  try {
    std::reverse(Args.begin(), Args.end());  // CLI11 takes them last first
    App.parse(Args);
  } catch (const CLI::CallForHelp&) {
    std::string Help = App.help();
    platform::WriteStandardOutput(Help.data(), Help.size());
    return Parsed::Done;
  } catch (const CLI::ParseError& e) {
    Error = e.what();
  }
  if (OutputOption->count()) S.Output = Output;
  if (FolderOption->count()) S.Folder = Folder;
  if (CharsetOption->count()) S.Charset = Charset;
  if (MaxTextOption->count() && Error.empty()) {
    const std::optional<int64_t> Size = ParseSize(MaxText);
    if (!Size) Error = "--max-text \"" + MaxText + "\": not a size (a number of bytes, or with k, M or G)";
    else S.Options.MaxText = *Size;
  }
  if (Reading || S.Charset || S.Options.Links || S.Options.LfLineEnds) {
    S.Options.Kind = htm2txt::TextKind::Reading;
    S.Options.Utf8 = true;
    S.Options.SkipScripts = true;
    if (S.Charset) S.Options.Charset = *S.Charset;
  }
  if (Error.empty() && Version) {
    std::string Line = "htm2txt " PLUMLETS_VERSION "\n";
    platform::WriteStandardOutput(Line.data(), Line.size());
    return Parsed::Done;
  }
  if (Error.empty()) Error = CombinationError(S);
  if (Error.empty()) return Parsed::Run;
  std::string Line = "htm2txt: " + Error + " (see htm2txt --help)\n";
  platform::WriteStandardError(Line);
  return Parsed::UsageError;
}

// ---------------------------------------------------------------------------
// The plan, and its check.

bool IsPageName(const std::string& Name) {
  auto EndsWith = [&](std::string_view Tail) {
    if (Name.size() < Tail.size()) return false;
    return std::equal(Tail.begin(), Tail.end(), Name.end() - static_cast<std::ptrdiff_t>(Tail.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
  };
  return EndsWith(".htm") || EndsWith(".html") || EndsWith(".epub");
}

std::string TextFor(const Settings& S, const std::string& Page, const std::string& Relative) {
  if (S.Output) return *S.Output;
  if (S.Folder) return platform::JoinPath(*S.Folder, Relative) + ".txt";
  return Page + ".txt";
}

Plan MakePlan(const Settings& S) {
  Plan P;
  for (const std::string& Page : S.Pages) {
    if (Page == Stream) {
      P.Jobs.push_back({Stream, S.Output ? *S.Output : Stream, platform::LookAtStandardStream(0)});
      continue;
    }
    platform::PathInfo Info = platform::LookAt(Page);
    switch (Info.Kind) {
      case platform::PathKind::Missing:
        P.Failures.push_back(Message(Page, "the page could not be opened: there is no such file"));
        break;
      case platform::PathKind::Other:
        P.Failures.push_back(Message(Page, "the page could not be opened: it is not a regular file"));
        break;
      case platform::PathKind::RegularFile:
        P.Jobs.push_back({Page, TextFor(S, Page, platform::FileName(Page)), Info});
        break;
      case platform::PathKind::Folder: {
        if (!S.Recursive) {
          P.Failures.push_back(Message(Page, "is a folder (-r converts the pages below it)"));
          break;
        }
        std::vector<std::string> Files;
        if (!platform::ListFilesBelow(Page, Files))
          P.Failures.push_back(Message(Page, "not every folder below it could be read"));
        std::sort(Files.begin(), Files.end());
        for (const std::string& Relative : Files) {
          if (!IsPageName(platform::FileName(Relative))) continue;
          std::string Path = platform::JoinPath(Page, Relative);
          P.Jobs.push_back({Path, TextFor(S, Path, Relative), platform::LookAt(Path)});
        }
        break;
      }
    }
  }
  return P;
}

// Refuses the plan when two pages would meet on one text file, or a text file
// is one of the pages (the same path, another spelling, a link to it).
void CheckPlan(Plan& P) {
  std::map<platform::FileId, std::string> Pages;
  for (const Job& J : P.Jobs) {
    const platform::PathInfo& Info = J.About;
    if (Info.Kind == platform::PathKind::RegularFile && Info.Id != platform::FileId{}) Pages.emplace(Info.Id, J.Page == Stream ? "standard input" : J.Page);
  }
  std::map<std::string, const Job*> ByKey;
  std::map<std::string, std::string> FolderKeys;
  std::map<platform::FileId, const Job*> ById;
  for (const Job& J : P.Jobs) {
    platform::PathInfo Info = J.Text == Stream ? platform::LookAtStandardStream(1) : platform::LookAt(J.Text);
    const std::string Text = J.Text == Stream ? "standard output" : J.Text;
    if (Info.Kind == platform::PathKind::RegularFile) {
      auto Page = Pages.find(Info.Id);
      if (Page != Pages.end()) {
        P.Refusals.push_back(Message(Text, Page->second == J.Page || J.Page == Stream
                                               ? "the text file would replace the page itself"
                                               : "the text file would replace the page " + Page->second));
        continue;
      }
    }
    if (J.Text == Stream) continue;
    const Job* Other = nullptr;
    const std::string Folder = platform::ParentFolder(J.Text);
    auto Known = FolderKeys.find(Folder);
    if (Known == FolderKeys.end()) Known = FolderKeys.emplace(Folder, platform::FolderKey(Folder)).first;
    const std::string Key = Known->second + '/' + platform::NameKey(platform::FileName(J.Text));
    if (auto [At, New] = ByKey.emplace(Key, &J); !New) Other = At->second;
    if (Info.Id != platform::FileId{} && !Other)
      if (auto [At, New] = ById.emplace(Info.Id, &J); !New) Other = At->second;
    if (Other)
      P.Refusals.push_back(Message(Text, "the texts of " + Other->Page + " and " + J.Page + " would meet in this file"));
  }
}

// ---------------------------------------------------------------------------
// Running the plan.

std::string Reason(ConvertStatus Status, const std::string& Text) {
  const std::string Into = Text == Stream ? "standard output" : Text;
  switch (Status) {
    case ConvertStatus::Done:
      return "";
    case ConvertStatus::NoDestination:
      return "no text file was named, so nothing was written";
    case ConvertStatus::SameFile:
      return "the text file " + Into + " would replace the page itself, so nothing was written";
    case ConvertStatus::SourceNotOpened:
      return "the page could not be opened, so the text file " + Into + " was left empty";
    case ConvertStatus::SourceReadFailed:
      return "the page could not be read to the end, so " + Into + " holds only the part before the fault";
    case ConvertStatus::DestinationFailed:
      return "the text file " + Into +
             " could not be written (the folder may be missing or read-only, or the disk may be full)";
    case ConvertStatus::TempFileFailed:
      return "the page holds a value too long to keep in memory and no temporary file could be made for it, "
             "so " + Into + " holds only the part before it";
    case ConvertStatus::OutOfMemory:
      return "the computer ran out of memory while converting the page, so " + Into +
             " holds only the part before that";
    case ConvertStatus::BookUnreadable:
    case ConvertStatus::BookProtected:
    case ConvertStatus::BookIncomplete:
    case ConvertStatus::TextTooLong:
      return "";  // what is wrong was told line by line
    case ConvertStatus::UnknownCharset:
      return "the character set named with --charset is not known, so nothing was written";
  }
  return "failed";
}

// The conversion hands its text over in pieces of its 64 KiB buffer already.
bool WriteOutput(void*, const char* Bytes, std::size_t Count) { return platform::WriteStandardOutput(Bytes, Count); }

int32_t ReadInput(void*, char* Buffer, int32_t Count) { return platform::ReadStandardInput(Buffer, Count); }

bool WriteFile(void* Context, const char* Bytes, std::size_t Count) {
  return platform::WriteText(*static_cast<platform::TextFile*>(Context), Bytes, Count);
}

// A page or book read or written through a standard stream; a file to a
// file goes through ConvertDocument.
ConvertStatus ConvertWithStream(const Job& J, const htm2txt::ConvertOptions& Options) {
  if (J.Page != Stream && J.Text != Stream) return htm2txt::ConvertDocument(J.Page, J.Text, Options);
  platform::TextFile Text;
  if (J.Text != Stream && !platform::CreateText(J.Text, Text)) return ConvertStatus::DestinationFailed;
  htm2txt::TextWriter Writer = J.Text == Stream ? htm2txt::TextWriter{nullptr, WriteOutput}
                                                : htm2txt::TextWriter{&Text, WriteFile};
  ConvertStatus Status = J.Page == Stream
                             ? htm2txt::ConvertDocumentStream(htm2txt::UnknownSize, {nullptr, ReadInput}, Writer, Options)
                             : htm2txt::ConvertDocumentTo(J.Page, Writer, Options);
  if (J.Text != Stream && !platform::CloseText(Text) && Status == ConvertStatus::Done)
    return ConvertStatus::DestinationFailed;
  return Status;
}

// What is wrong with a book, told by the conversion line by line.
struct BookProblems {
  std::string Page;
  std::string Lines;
  static void Tell(void* Context, std::string_view What) {
    BookProblems& P = *static_cast<BookProblems*>(Context);
    P.Lines += Message(P.Page, std::string(What));
  }
};

// Messages in the order of the pages, each on its line, with the progress
// line redrawn below them.
class Reporter {
 public:
  Reporter(const std::vector<Job>& Jobs, bool ShowProgress) : Jobs(Jobs), Messages(Jobs.size()), Notes(Jobs.size()) {
    for (const Job& J : Jobs) TotalBytes += J.About.Size;
    if (ShowProgress) Drawer = std::thread([this] { DrawUntilDone(); });
  }

  // Bytes of a page read so far, told by the conversion after every read.
  struct PageProgress {
    Reporter* Report;
    int64_t BytesRead = 0;
  };
  static void Advance(void* Context, int64_t BytesRead) {
    PageProgress& Page = *static_cast<PageProgress*>(Context);
    Page.Report->BytesDone += BytesRead - Page.BytesRead;
    Page.BytesRead = BytesRead;
  }

  // -v: which encoding a page was read in and why, told by the conversion
  // and kept to come before the page's messages, as
  // "page.htm: windows-1251 (meta)".
  struct EncodingNote {
    Reporter* Report;
    std::size_t Index;
    std::string Page;
  };
  static void EncodingChosen(void* Context, std::string_view Encoding, std::string_view Reason) {
    const EncodingNote& Note = *static_cast<EncodingNote*>(Context);
    Note.Report->Notes[Note.Index] = Note.Page + ": " + std::string(Encoding) + " (" + std::string(Reason) + ")\n";
  }

  // A page ended after Read of its bytes: what was not read counts as done.
  void Finished(std::size_t Index, std::string Text, int64_t Read) {
    std::lock_guard Lock(Mutex);
    Messages[Index] = Notes[Index] + Text;
    ++PagesDone;
    if (Jobs[Index].About.Size > Read) BytesDone += Jobs[Index].About.Size - Read;
    std::string Out;
    for (; NextToTell < Jobs.size() && Messages[NextToTell]; ++NextToTell) Out += *Messages[NextToTell];
    if (!Out.empty()) Write(Out);
  }

  ~Reporter() {
    {
      std::lock_guard Lock(Mutex);
      Stopping = true;
    }
    Wake.notify_all();
    if (Drawer.joinable()) Drawer.join();
    if (LineWidth > 0) platform::WriteStandardError("\r" + std::string(LineWidth, ' ') + "\r");
  }

 private:
  void Write(const std::string& Text) {
    if (LineWidth > 0) {
      platform::WriteStandardError("\r" + std::string(LineWidth, ' ') + "\r" + Text);
      LineWidth = 0;
    } else {
      platform::WriteStandardError(Text);
    }
  }

  void DrawUntilDone() {
    using namespace std::chrono;
    const auto Start = steady_clock::now();
    std::unique_lock Lock(Mutex);
    for (bool First = true; First || !Wake.wait_for(Lock, milliseconds(250), [this] { return Stopping; });
         First = false) {
      const double Seconds = duration<double>(steady_clock::now() - Start).count();
      const int64_t Bytes = std::min(BytesDone.load(), TotalBytes);
      const double Rate = Seconds > 0 ? static_cast<double>(Bytes) / Seconds : 0;
      char Line[160];
      int n = std::snprintf(Line, sizeof Line, "%zu/%zu pages, %.1f of %.1f MB, %.1f MB/s", PagesDone,
                            Jobs.size(), static_cast<double>(Bytes) / 1e6,
                            static_cast<double>(TotalBytes) / 1e6, Rate / 1e6);
      if (Rate > 0 && n > 0) {
        const long Left = static_cast<long>(static_cast<double>(TotalBytes - Bytes) / Rate);
        n += std::snprintf(Line + n, sizeof Line - static_cast<std::size_t>(n), ", %ld:%02ld left", Left / 60,
                           Left % 60);
      } else if (n > 0) {
        const long Spent = static_cast<long>(Seconds);
        n += std::snprintf(Line + n, sizeof Line - static_cast<std::size_t>(n), ", %ld:%02ld so far", Spent / 60,
                           Spent % 60);
      }
      if (n <= 0) continue;
      const std::size_t Width = std::min(static_cast<std::size_t>(n), sizeof Line - 1);
      std::string Text = "\r" + std::string(Line, Width);
      if (LineWidth > Width) Text += std::string(LineWidth - Width, ' ');
      platform::WriteStandardError(Text);
      LineWidth = std::max(LineWidth, Width);
    }
  }

  const std::vector<Job>& Jobs;
  std::vector<std::optional<std::string>> Messages;
  std::vector<std::string> Notes;  // each page's, written by its own thread only
  std::size_t NextToTell = 0;
  std::size_t PagesDone = 0;
  std::atomic<int64_t> BytesDone = 0;
  int64_t TotalBytes = 0;
  std::size_t LineWidth = 0;  // of the progress line on the screen, 0 when none is
  bool Stopping = false;
  std::mutex Mutex;
  std::condition_variable Wake;
  std::thread Drawer;
};

// Converts every job, Threads at once; answers whether all were converted.
bool Run(const Plan& P, const Settings& S) {
  bool ShowProgress = !S.Quiet && platform::StandardErrorIsTerminal() &&
                      (P.Jobs.size() > 1 || (P.Jobs.size() == 1 && P.Jobs[0].About.Size > BigPage));
  std::set<std::string> Folders;
  if (S.Folder)
    for (const Job& J : P.Jobs) Folders.insert(platform::ParentFolder(J.Text));
  std::set<std::string> Unmade;
  for (const std::string& Folder : Folders)
    if (!platform::MakeFolders(Folder)) Unmade.insert(Folder);

  // Pages taken folder by folder in turn: threads creating files in one
  // folder wait for each other on its lock.
  std::vector<std::size_t> Order;
  {
    std::map<std::string, std::vector<std::size_t>> ByFolder;
    for (std::size_t i = 0; i < P.Jobs.size(); ++i) ByFolder[platform::ParentFolder(P.Jobs[i].Text)].push_back(i);
    for (std::size_t Round = 0; Order.size() < P.Jobs.size(); ++Round)
      for (const auto& [Folder, Indexes] : ByFolder)
        if (Round < Indexes.size()) Order.push_back(Indexes[Round]);
  }
  std::atomic<std::size_t> Next = 0;
  std::atomic<bool> AllDone = true;
  {
    Reporter Report(P.Jobs, ShowProgress);
    auto Work = [&] {
      for (std::size_t k; (k = Next++) < Order.size();) {
        const std::size_t i = Order[k];
        const Job& J = P.Jobs[i];
        Reporter::PageProgress Progress{&Report};
        htm2txt::ConvertOptions Options = S.Options;
        if (ShowProgress) {
          Options.Progress = Reporter::Advance;
          Options.ProgressContext = &Progress;
        }
        Reporter::EncodingNote Note{&Report, i, J.Page == Stream ? "standard input" : J.Page};
        if (S.Verbose) {
          Options.EncodingChosen = Reporter::EncodingChosen;
          Options.EncodingContext = &Note;
        }
        BookProblems Problems{J.Page == Stream ? "standard input" : J.Page, {}};
        Options.BookProblem = BookProblems::Tell;
        Options.BookProblemContext = &Problems;
        ConvertStatus Status = S.Folder && Unmade.count(platform::ParentFolder(J.Text))
                                   ? ConvertStatus::DestinationFailed
                                   : ConvertWithStream(J, Options);
        if (Status != ConvertStatus::Done) AllDone = false;
        const std::string Why = Reason(Status, J.Text);
        Report.Finished(i, Problems.Lines + (Why.empty() ? std::string() : Message(Problems.Page, Why)),
                        Progress.BytesRead);
      }
    };
    unsigned Threads = S.Jobs ? S.Jobs : std::max(1u, std::thread::hardware_concurrency());
    Threads = static_cast<unsigned>(std::min<std::size_t>(Threads, P.Jobs.size()));
    std::vector<std::thread> Pool;
    for (unsigned t = 1; t < Threads; ++t) Pool.emplace_back(Work);
    Work();
    for (std::thread& T : Pool) T.join();
  }
  return AllDone;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareStandardStreams();
  Settings S;
  switch (ParseArguments(platform::CommandArguments(argc, argv), S)) {
    case Parsed::Done:
      return 0;
    case Parsed::UsageError:
      return 2;
    case Parsed::Run:
      break;
  }
  Plan P = MakePlan(S);
  CheckPlan(P);
  if (!P.Refusals.empty()) {
    std::string Text;
    for (const std::string& Line : P.Refusals) Text += Line;
    platform::WriteStandardError(Text + "htm2txt: nothing was written\n");
    return 1;
  }
  std::string Failures;
  for (const std::string& Line : P.Failures) Failures += Line;
  if (!Failures.empty()) platform::WriteStandardError(Failures);
  bool AllDone = Run(P, S);
  return AllDone && P.Failures.empty() ? 0 : 1;
}
