// htm2txt: the conversion as a command. Parses the command line, plans which
// page goes to which text file, checks the whole plan before anything is
// written, runs it (several pages at once) and answers an exit status
// (ExitStatus). Each page goes through the library's one file path,
// ConvertDocument, so every text is replaced whole or not at all.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/progress_display.h"
#include "convert/chars/shown.h"
#include "convert/encoding/encoding.h"
#include "convert/htm2txt.h"
#include "convert/document.h"
#include "platform/command.h"
#include "platform/files.h"

namespace {

using htm2txt::ConvertStatus;

// The command's exit statuses (an interrupted run ends by its signal).
enum class ExitStatus {
  Converted = 0,   // every page converted
  Failed = 1,      // some page failed, the plan was refused, or standard
                   // output could not be written
  UsageError = 2,  // the command line was wrong
};

int AsCode(ExitStatus Status) { return static_cast<int>(Status); }

// "-" as a page is standard input, as a text file standard output.
const std::string Stream = "-";

// One page of more than this shows the progress line too.
constexpr int64_t BigPage = 50'000'000;

// Filled by ParseArguments, then only read by the plan and the run. It lives in main until the
// end, so the threads can share it without a lock.
struct Settings {
  std::vector<std::string> Pages;
  // Empty when the option was not given. An option given with an empty name holds "" instead,
  // which CombinationError can then refuse.
  std::optional<std::string> Output;  // -o
  std::optional<std::string> Folder;  // -d
  bool Recursive = false;
  bool ReplaceExtension = false;  // -x: page.htm gives page.txt
  unsigned Jobs = 0;  // 0: one per core
  bool Quiet = false;
  bool Verbose = false;  // -v: each page's encoding on standard error
  // Options.Charset points into this string, also in the copies of Options made for each page, so
  // it must not change or move once the options are set.
  std::optional<std::string> Charset;  // --charset; Options.Charset views it
  htm2txt::ConvertOptions Options;
};

struct Job {
  std::string Page;  // a path, or "-"
  std::string Text;  // a path, or "-"
  platform::PathInfo About;  // the page's, when it was planned
  std::string Top;   // the folder named (-d, or -r's source) that Text lies below, or ""
};

// What the plan holds: the jobs, the pages that failed while it was made
// (missing, a folder without -r, ...), and the reasons to refuse it whole.
struct Plan {
  // CheckPlan keeps pointers to these elements while it compares them, so the vector must not grow
  // during the check.
  std::vector<Job> Jobs;
  std::vector<std::string> Failures;
  std::vector<std::string> Refusals;
};

// A message on standard error. Names from the disk or from inside a file
// reach a terminal with their control characters escaped.
std::string Message(const std::string& Path, const std::string& Reason) {
  return "htm2txt: " + htm2txt::Shown(Path, 4096) + ": " + htm2txt::Shown(Reason, 8192) + "\n";
}

// ---------------------------------------------------------------------------
// The command line.

enum class Parsed { Run, Done, UsageError, OutputFailed };

// "1000", "64k", "500M", "1G" (powers of 1024), at least 1.
std::optional<int64_t> ParseSize(const std::string& Text) {
  int64_t Value = 0;
  std::size_t i = 0;
  for (; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i) {
    // Refuses before the next step could overflow: a Value up to (INT64_MAX - 9) / 10 still fits
    // after times ten plus the largest digit, 9.
    if (Value > (INT64_MAX - 9) / 10) return std::nullopt;
    Value = Value * 10 + (Text[i] - '0');
  }
  // No leading digit: "", "k" and "-5" all end here.
  if (i == 0) return std::nullopt;
  int Shift = 0;
  // A suffix is taken only as the very last character, so "64kb" and "1 G" are refused.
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
  // Shifting the limit down instead of the value up tests for overflow without causing one. "64k"
  // gives 64 << 10 = 65536; with G the largest number that passes is 8589934591.
  if (Value > (INT64_MAX >> Shift) || Value == 0) return std::nullopt;
  return Value << Shift;
}

// Why --charset LABEL cannot be used, or "". A label of the replacement
// encoding (iso-2022-kr, hz-gb-2312, ...) is refused too: it would read
// every page as one U+FFFD.
std::string CharsetError(const std::string& Given) {
  const std::optional<htm2txt::encoding::Encoding> Named = htm2txt::encoding::FromLabel(Given);
  const std::string Label = htm2txt::Shown(Given, 60);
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
  // The tests run in order and the first that fits gives the message, so later ones can rely on
  // earlier ones: once Pages is known not to be empty, FromInput with at most one page means that
  // standard input is the only page.
  const bool FromInput = std::find(S.Pages.begin(), S.Pages.end(), Stream) != S.Pages.end();
  if (S.Pages.empty()) return "no page named";
  if (S.Folder && S.Folder->empty()) return "-d needs a folder's name";
  if (S.Output && S.Output->empty()) return "-o needs a file's name (- for standard output)";
  if (S.Output && S.Folder) return "-o and -d cannot be used together";
  // -r is refused even with a single PAGE, because a folder may yield several pages and they would
  // all go to one file.
  if (S.Output && (S.Pages.size() > 1 || S.Recursive)) return "-o takes exactly one page";
  if (FromInput && S.Pages.size() > 1) return "- (standard input) is converted on its own";
  if (FromInput && (S.Folder || S.Recursive)) return "- (standard input) goes to standard output or to -o FILE";
  if (S.Quiet && S.Verbose) return "-q and -v cannot be used together";
  if (S.Charset) return CharsetError(*S.Charset);
  return "";
}

Parsed ParseArguments(std::vector<std::string> Args, Settings& S) {
  CLI::App App{"Turns web pages (.htm, .html), e-books (.epub), office documents (.docx, .odt, .doc, .xlsx, .ods, .xls)"
               " and PDF documents (.pdf) into small plain text files.", "htm2txt"};
  App.add_option("PAGE", S.Pages, "pages, books or documents to convert; - reads one from standard input")->type_name("");
  std::string Output, Folder;
  CLI::Option* OutputOption =
      App.add_option("-o,--output", Output, "one page's text into FILE; - writes it to standard output")
          ->type_name("FILE");
  CLI::Option* FolderOption =
      App.add_option("-d,--directory", Folder, "text files into DIR (created when missing)")->type_name("DIR");
  App.add_flag("-r,--recursive", S.Recursive,
               "every *.htm, *.html, *.xhtml, *.xht, *.shtml, *.epub, *.docx, *.odt, *.doc, *.xlsx, *.ods, *.xls and *.pdf"
               " below each"
               " FOLDER named as a PAGE");
  App.add_flag("-x,--replace-extension", S.ReplaceExtension,
               "the text of PAGE.htm named PAGE.txt instead of PAGE.htm.txt");
  std::string Jobs;
  CLI::Option* JobsOption =
      App.add_option("-j,--jobs", Jobs, "pages converted at once, 1 to 4096 (default: one per core)")->type_name("N");
  App.add_flag("-q,--quiet", S.Quiet, "only errors");
  App.add_flag("--utf8", S.Options.Utf8, "decoded references written as UTF-8");
  App.add_flag("--skip-scripts", S.Options.SkipScripts, "leave out the text of <script> and <style> elements");
  bool Reading = false;
  App.add_flag("--reading", Reading, "reading text: the page as a browser reads it, UTF-8, no scripts");
  std::string Charset;
  CLI::Option* CharsetOption =
      App.add_option("--charset", Charset, "reading text of pages in this character set")
          ->type_name("LABEL");
  App.add_flag("--article", S.Options.Article,
               "reading text of the page's main content only: no navigation, menus, share bars, footers");
  App.add_flag("--links", S.Options.Links, "reading text, each link marked [N] and listed at the end");
  App.add_flag("--lf", S.Options.LfLineEnds, "reading text with LF line ends instead of CR LF");
  App.add_flag("-v,--verbose", S.Verbose, "which character set each page was read in, and why");
  std::string MaxText;
  CLI::Option* MaxTextOption =
      App.add_option("--max-text", MaxText, "a book's or document's text stops at SIZE bytes (k, M, G: 1024s; default 1G)")
          ->type_name("SIZE");
  std::string MaxInflated;
  CLI::Option* MaxInflatedOption =
      App.add_option("--max-inflated", MaxInflated,
                     "a book or office document stops once SIZE bytes were inflated (default 256M)")
          ->type_name("SIZE");
  bool Version = false;
  App.add_flag("--version", Version, "print the version and stop");
  App.footer(
      "Without a PAGE, and with standard input not a terminal, standard input is read.\n"
      "Without -o or -d each PAGE's text is written beside it, as PAGE.txt (page.htm.txt; with -x, page.txt).\n"
      "A book (EPUB: a zip whose first entry is its mimetype, or a name ending in\n"
      ".epub) always gives reading text: its title, authors, description and\n"
      "subjects, then its chapters in order, each one's notes after it.\n"
      "An office document (DOCX, ODT: a zip that says so inside, whatever its name)\n"
      "gives reading text too: its title, author, description and keywords, then its\n"
      "paragraphs, headings, lists numbered as it numbers them, tables, and its notes\n"
      "at the end; tracked changes shown accepted; comments, page headers and footers\n"
      "and hidden text left out. A spreadsheet (XLSX, ODS) gives each visible sheet as\n"
      "\"Sheet: NAME\" and one line per row, its cells as shown, \" | \" between them.\n"
      "A PDF document (%PDF- in its first 1024 bytes) always gives reading text: its\n"
      "paragraphs one line each, in the columns' order, hyphens joined, headings and\n"
      "lists marked, without running heads, footers and page numbers.\n"
      "--utf8 and --skip-scripts change the page's own text; reading text is always\n"
      "UTF-8 and leaves scripts out. -v tells of reading text only.\n"
      "--article keeps the page's main content (and writes its title, author, date and\n"
      "description first); a page where none can be told apart gives its whole reading\n"
      "text. A book or an office document is its content already: --article gives its\n"
      "reading text.\n"
      "A text file is replaced only once its new text is complete: a failure, or the run\n"
      "interrupted, leaves the old one as it was. A text name the program made is never\n"
      "written through a symbolic link, nor into anything but a regular file.\n"
      "Exit status: 0 every page converted; 1 some page failed, or the plan was refused\n"
      "(nothing written), or standard output could not be written; 2 a usage error.\n"
      "Interrupted (SIGINT, SIGTERM), it ends by that signal (130, 143 in a shell).\n"
      "\n"
      "Examples:\n"
      "  htm2txt saved/*.htm                      each page's text beside it\n"
      "  htm2txt -r saved -d texts                every page below saved/ into texts/\n"
      "  htm2txt --reading page.htm -o -          the reading text to standard output\n"
      "  htm2txt --charset windows-1251 --lf -v old.htm\n"
      "      old.htm's reading text into old.htm.txt, read as Cyrillic, with LF line\n"
      "      ends; standard error says \"old.htm: windows-1251 (--charset)\"\n"
      "  htm2txt --article -v news.htm -o -       the article alone to standard output;\n"
      "      standard error says \"news.htm: article, 1 234 of 5 678 words\"\n"
      "  htm2txt book.epub                        the book's reading text into book.epub.txt\n"
      "  htm2txt -x report.docx sums.xlsx         report.txt and sums.txt\n"
      "  htm2txt -x paper.pdf                     the paper's reading text into paper.txt");

  std::string Error;
  try {
    std::reverse(Args.begin(), Args.end());  // CLI11 takes them last first
    App.parse(Args);
  } catch (const CLI::CallForHelp&) {
    std::string Help = App.help();
    return platform::WriteStandardOutput(Help.data(), Help.size()) ? Parsed::Done : Parsed::OutputFailed;
  } catch (const CLI::ParseError& e) {
    Error = e.what();
  }
  if (OutputOption->count()) S.Output = Output;
  if (FolderOption->count()) S.Folder = Folder;
  if (CharsetOption->count()) S.Charset = Charset;
  for (auto [Option, Name, Given, Into] :
       {std::tuple{MaxTextOption, "--max-text", &MaxText, &S.Options.MaxText},
        std::tuple{MaxInflatedOption, "--max-inflated", &MaxInflated, &S.Options.MaxInflated}}) {
    if (!Option->count() || !Error.empty()) continue;
    const std::optional<int64_t> Size = ParseSize(*Given);
    if (!Size) Error = std::string(Name) + " \"" + htm2txt::Shown(*Given, 60) + "\": not a size (a number of bytes, or with k, M or G)";
    else *Into = *Size;
  }
  if (Reading || S.Options.Article || S.Charset || S.Options.Links || S.Options.LfLineEnds) {
    S.Options.Kind = htm2txt::TextKind::Reading;
    S.Options.Utf8 = true;
    S.Options.SkipScripts = true;
    if (S.Charset) S.Options.Charset = *S.Charset;
  }
  if (Error.empty() && Version) {
    std::string Line = "htm2txt " PLUMLETS_VERSION "\n";
    return platform::WriteStandardOutput(Line.data(), Line.size()) ? Parsed::Done : Parsed::OutputFailed;
  }
  if (Error.empty() && JobsOption->count()) {
    const bool Digits = !Jobs.empty() && Jobs.size() <= 5 &&
                        std::all_of(Jobs.begin(), Jobs.end(), [](char c) { return c >= '0' && c <= '9'; });
    const unsigned long N = Digits ? std::stoul(Jobs) : 0;
    if (!Digits) Error = "-j " + htm2txt::Shown(Jobs, 60) + ": not a number";
    else if (N < 1 || N > 4096) Error = "-j " + Jobs + ": not from 1 to 4096";
    else S.Jobs = static_cast<unsigned>(N);
  }
  // No page named: standard input, unless a person would have to type it.
  if (Error.empty() && S.Pages.empty() && !S.Recursive && !platform::StandardInputIsTerminal())
    S.Pages.push_back(Stream);
  if (Error.empty()) Error = CombinationError(S);
  if (Error.empty()) return Parsed::Run;
  std::string Line = "htm2txt: " + htm2txt::Shown(Error, 4096) + " (see htm2txt --help)\n";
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
  return EndsWith(".htm") || EndsWith(".html") || EndsWith(".xhtml") || EndsWith(".xht") || EndsWith(".shtml") ||
         EndsWith(".epub") || EndsWith(".docx") || EndsWith(".odt") || EndsWith(".doc") || EndsWith(".xlsx") ||
         EndsWith(".ods") || EndsWith(".xls") || EndsWith(".pdf");
}

// The text's name for a page's name: PAGE.htm.txt, or with -x PAGE.txt.
std::string TextName(const Settings& S, const std::string& Path) {
  if (!S.ReplaceExtension) return Path + ".txt";
  // The dot is looked for in the file name alone, so a dot in a folder's name, as in
  // saved.old/page, is not mistaken for an extension.
  const std::string Name = platform::FileName(Path);
  const std::size_t Dot = Name.find_last_of('.');
  // A name without a dot, or one that only starts with one such as ".htm", has no extension to
  // replace and gets .txt added.
  if (Dot == std::string::npos || Dot == 0) return Path + ".txt";
  // Cuts the extension off the whole path: for "a/page.htm" the name has 8 characters and its dot
  // is at 4, so 10 - (8 - 4) = 6 characters stay, "a/page", and the text is "a/page.txt".
  return Path.substr(0, Path.size() - (Name.size() - Dot)) + ".txt";
}

// Relative is the page's path below the folder it was found in, so with -d the subfolders are
// kept: -r saved -d texts puts saved/a/p.htm into texts/a/p.htm.txt. A page named directly passes
// only its file name, so x/p.htm and y/p.htm would share one text, which CheckPlan refuses.
std::string TextFor(const Settings& S, const std::string& Page, const std::string& Relative) {
  if (S.Output) return *S.Output;
  if (S.Folder) return TextName(S, platform::JoinPath(*S.Folder, Relative));
  return TextName(S, Page);
}

// The folder a text lies below whose folders the program walked or made
// (-d's, or the -r folder when texts go beside the pages), or "".
std::string TopFor(const Settings& S, const std::string& Walked) {
  if (S.Output) return "";
  if (S.Folder) return *S.Folder;
  return Walked;
}

Plan MakePlan(const Settings& S) {
  Plan P;
  for (const std::string& Page : S.Pages) {
    if (Page == Stream) {
      P.Jobs.push_back({Stream, S.Output ? *S.Output : Stream, platform::LookAtStandardStream(0), ""});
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
        P.Jobs.push_back({Page, TextFor(S, Page, platform::FileName(Page)), Info, TopFor(S, "")});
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
        bool AnyPage = false;
        for (const std::string& Relative : Files) {
          if (!IsPageName(platform::FileName(Relative))) continue;
          std::string Path = platform::JoinPath(Page, Relative);
          P.Jobs.push_back({Path, TextFor(S, Path, Relative), platform::LookAt(Path), TopFor(S, Page)});
          AnyPage = true;
        }
        if (!AnyPage)
          P.Failures.push_back(Message(Page, "holds no page (*.htm, *.html, *.xhtml, *.xht, *.shtml, *.epub, *.docx, *.odt, *.doc, *.xlsx, *.ods, *.xls, *.pdf), so nothing was converted"));
        break;
      }
    }
  }
  return P;
}

// The casts matter: std::tolower is undefined for negative values, which bytes above 127 are where
// char is signed.
bool OnlyCaseDiffers(const std::string& a, const std::string& b) {
  return a != b && a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Refuses the plan when two pages would meet on one text file, or a text file
// is one of the pages (the same path, another spelling, a link to it).
void CheckPlan(Plan& P) {
  // All pages are gathered before any text is looked at, because a text may be a page that comes
  // later: with the pages a.htm and a.htm.txt, the text of the first is the second.
  std::map<platform::FileId, std::string> Pages;
  for (const Job& J : P.Jobs) {
    const platform::PathInfo& Info = J.About;
    // A default FileId means that no identity is known; entering it would make unrelated files
    // look the same. When one file is named twice, emplace keeps the first path for the messages.
    if (Info.Kind == platform::PathKind::RegularFile && Info.Id != platform::FileId{}) Pages.emplace(Info.Id, J.Page == Stream ? "standard input" : J.Page);
  }
  // Two ways to find texts that meet: by folder and name, which also works for files that do not
  // exist yet, and further down by identity, which finds existing files reached under different
  // names. The pointers stay valid because the loop adds only to Refusals.
  std::map<std::string, const Job*> ByKey;
  struct FolderKeys {
    std::string Key;
    bool IgnoresCase;
  };
  // Keeps what was asked about each folder, so many texts in one folder cost a single FolderKey
  // and IgnoresCase.
  std::map<std::string, FolderKeys> Folders;
  std::map<platform::FileId, const Job*> ById;
  for (const Job& J : P.Jobs) {
    // Standard output is looked at too, as the shell may have redirected it into the very page
    // being read.
    platform::PathInfo Info = J.Text == Stream ? platform::LookAtStandardStream(1) : platform::LookAt(J.Text);
    const std::string Text = J.Text == Stream ? "standard output" : J.Text;
    if (J.Page != Stream && J.Text != Stream && OnlyCaseDiffers(platform::FileName(J.Page), platform::FileName(J.Text)) &&
        platform::IsSameFile(J.Page, J.Text)) {
      // Where the identity does not tell: letter case on a file system that
      // gives each spelling an inode of its own.
      P.Refusals.push_back(Message(Text, "the text file would replace the page itself"));
      continue;
    }
    if (Info.Kind == platform::PathKind::RegularFile) {
      auto Page = Pages.find(Info.Id);
      if (Page != Pages.end()) {
        // Standard input is entered in Pages as "standard input" while its job says "-", so the
        // paths never match for it and the stream is tested on its own.
        P.Refusals.push_back(Message(Text, Page->second == J.Page || J.Page == Stream
                                               ? "the text file would replace the page itself"
                                               : "the text file would replace the page " + Page->second));
        continue;
      }
    }
    // Standard output has no folder or name to compare, and at most one job can write to it: -o
    // takes a single page, and so does standard input.
    if (J.Text == Stream) continue;
    const Job* Other = nullptr;
    const std::string Folder = platform::ParentFolder(J.Text);
    auto Known = Folders.find(Folder);
    if (Known == Folders.end())
      Known = Folders.emplace(Folder, FolderKeys{platform::FolderKey(Folder), platform::IgnoresCase(Folder)}).first;
    std::string Name = platform::NameKey(platform::FileName(J.Text));
    // Where the folder ignores case, A.txt and a.txt are one file, so both must give the same key.
    if (Known->second.IgnoresCase)
      for (char& c : Name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string Key = Known->second.Key + '/' + Name;
    // emplace leaves an entry that is already there alone, so Other becomes the earlier job with
    // this text. The same page named twice is refused this way as well.
    if (auto [At, New] = ByKey.emplace(Key, &J); !New) Other = At->second;
    // Finds two names that lead to one existing file, such as links. It is skipped when the names
    // have already met, so a job gets one message and not two.
    if (Info.Id != platform::FileId{} && !Other)
      if (auto [At, New] = ById.emplace(Info.Id, &J); !New) Other = At->second;
    if (Other)
      P.Refusals.push_back(Message(Text, "the texts of " + Other->Page + " and " + J.Page + " would meet in this file"));
  }
}

// ---------------------------------------------------------------------------
// Running the plan.

// What the user reads about a page that was not converted.
std::string Reason(const htm2txt::DocumentOutcome& Outcome, const Job& J) {
  const bool ToOutput = J.Text == Stream;
  const std::string Into = ToOutput ? "standard output" : "the text file " + J.Text;
  // A text on a disk is replaced whole or not at all; standard output keeps
  // what was written before a fault.
  const std::string Kept = ToOutput ? "standard output holds only the part before it"
                                    : "nothing was written";
  // What the library found wrong, where it says ("it is not a zip file").
  auto Said = [&](const char* Otherwise) { return Outcome.Reason.empty() ? std::string(Otherwise) : Outcome.Reason; };
  const std::string Noun = htm2txt::SourceNoun(Outcome);
  switch (Outcome.Status) {
    case ConvertStatus::Done:
      return "";
    case ConvertStatus::NoDestination:
      return "no text file was named, so nothing was written";
    case ConvertStatus::SameFile:
      return Into + " would replace the page itself, so nothing was written";
    case ConvertStatus::SourceNotOpened:
      return "the page " + (Outcome.Reason.empty() ? std::string("could not be opened") : Outcome.Reason) +
             ", so nothing was written";
    case ConvertStatus::SourceReadFailed:
      return "the page " + (Outcome.Reason.empty() ? std::string("could not be read to the end") : Outcome.Reason) +
             ", so " + Kept;
    case ConvertStatus::DestinationFailed:
      return Into + " " + (Outcome.Reason.empty() ? std::string("could not be written") : Outcome.Reason);
    case ConvertStatus::TempFileFailed:
      if (!Outcome.Reason.empty()) return Outcome.Reason + ", so nothing was written";
      return "the page holds a value too long to keep in memory and no temporary file could be made for it, "
             "so " + Kept;
    case ConvertStatus::OutOfMemory:
      return "the computer ran out of memory while converting the page, so " + Kept;
    case ConvertStatus::BookUnreadable:
    case ConvertStatus::BookProtected:
      return Said(("the " + Noun + " cannot be read").c_str()) + ", so nothing was written";
    case ConvertStatus::BookIncomplete:
      return Said(("part of the " + Noun + " cannot be read").c_str()) + "; the rest of the " + Noun + " was written";
    case ConvertStatus::TextTooLong:
      return Said("its text grew too long") + ", so " + Kept;
    case ConvertStatus::UnknownCharset:
      return "the character set named with --charset is not known, so nothing was written";
    case ConvertStatus::NothingToRead:
      return Said("it holds no text that can be read") + ", so nothing was written";
    case ConvertStatus::SourceChanged:
      return "the page changed while it was being read, so nothing was written";
    case ConvertStatus::InternalError:
      return "the program failed while converting it (an internal error), so nothing was written";
  }
  return "failed";
}

htm2txt::DocumentOutcome ConvertJob(const Job& J, bool Derived, const htm2txt::ConvertOptions& Options) {
  htm2txt::DocumentSource From;
  From.StandardInput = J.Page == Stream;
  if (!From.StandardInput) From.Path = J.Page;
  htm2txt::DocumentDestination To;
  To.StandardOutput = J.Text == Stream;
  if (!To.StandardOutput) To.Path = J.Text;
  To.Derived = Derived;
  To.Top = J.Top;
  return htm2txt::ConvertDocument(From, To, Options);
}

// Converts every job, Threads at once; answers how many were converted.
std::size_t Run(const Plan& P, const Settings& S) {
  const bool OnTerminal = !S.Quiet && platform::StandardErrorIsTerminal();
  const bool ShowProgress =
      OnTerminal && (P.Jobs.size() > 1 || (P.Jobs.size() == 1 && P.Jobs[0].About.Size > BigPage));
  // The folders below -d, made from it down without following a link; a
  // page whose folder could not be made fails with the reason.
  std::set<std::string> Folders;
  if (S.Folder)
    for (const Job& J : P.Jobs) Folders.insert(platform::ParentFolder(J.Text));
  std::map<std::string, std::string> Unmade;
  for (const std::string& Folder : Folders) {
    platform::PinnedFolder Made;
    if (!platform::PinFolder(*S.Folder, Folder, true, Made)) Unmade.emplace(Folder, Made.Error);
    platform::UnpinFolder(Made);
  }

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
  std::vector<int64_t> Sizes;
  for (const Job& J : P.Jobs) Sizes.push_back(J.About.Size);
  ProgressDisplay Display(std::move(Sizes), ShowProgress);
  unsigned Threads = S.Jobs ? S.Jobs : std::max(1u, std::thread::hardware_concurrency());
  Threads = static_cast<unsigned>(std::min<std::size_t>(Threads, P.Jobs.size()));
  std::atomic<std::size_t> Next = 0;
  // Pages that ran out of memory beside others, converted again alone once
  // the others are done.
  std::mutex RetryMutex;
  std::vector<std::size_t> Retry;
  auto Convert = [&](std::size_t i, bool Alone) {
    const Job& J = P.Jobs[i];
    ProgressDisplay::PageProgress Progress{&Display};
    htm2txt::ConvertOptions Options = S.Options;
    if (ShowProgress) {
      Options.Progress = ProgressDisplay::Advance;
      Options.ProgressContext = &Progress;
    }
    ProgressDisplay::EncodingNote Note{&Display, i, J.Page == Stream ? "standard input" : J.Page};
    if (S.Verbose) {
      Options.EncodingChosen = ProgressDisplay::EncodingChosen;
      Options.EncodingContext = &Note;
      Options.ArticleFound = ProgressDisplay::ArticleFound;
      Options.ArticleContext = &Note;
    }
    const auto Folder = S.Folder ? Unmade.find(platform::ParentFolder(J.Text)) : Unmade.end();
    const htm2txt::DocumentOutcome Outcome =
        Folder != Unmade.end() ? htm2txt::DocumentOutcome{ConvertStatus::DestinationFailed, Folder->second}
                               : ConvertJob(J, !S.Output, Options);
    if (Outcome.Status == ConvertStatus::OutOfMemory && !Alone) {
      std::lock_guard Lock(RetryMutex);
      Retry.push_back(i);
      return;
    }
    const bool Done = Outcome.Status == ConvertStatus::Done;
    const bool Told = Done || platform::RunsStopped();
    Display.Finished(i, Done,
                     Told ? std::string() : Message(J.Page == Stream ? "standard input" : J.Page, Reason(Outcome, J)),
                     Progress.BytesRead);
  };
  // Nothing thrown leaves a thread: a page whose message could not even be
  // made is told in fixed words.
  auto Guarded = [&](std::size_t i, bool Alone) {
    try {
      Convert(i, Alone);
    } catch (...) {
      try {
        Display.Finished(i, false, "htm2txt: a page could not be converted: the computer ran out of memory\n", 0);
      } catch (...) {
      }
    }
  };
  auto Work = [&] {
    // An interrupted run starts no page; the pages under way stop at their
    // next read and leave their old texts.
    for (std::size_t k; !platform::RunsStopped() && (k = Next++) < Order.size();) Guarded(Order[k], Threads == 1);
  };
  std::vector<std::thread> Pool;
  for (unsigned t = 1; t < Threads; ++t) {
    try {
      Pool.emplace_back(Work);
    } catch (const std::system_error&) {
      break;  // the threads that started, and this one, do the work
    }
  }
  Work();
  for (std::thread& T : Pool) T.join();
  std::sort(Retry.begin(), Retry.end());
  for (std::size_t i : Retry)
    if (!platform::RunsStopped()) Guarded(i, true);
  Display.Close(OnTerminal && !platform::RunsStopped());
  return Display.PagesDone();
}

int Main(int argc, char** argv) {
  Settings S;
  switch (ParseArguments(platform::CommandArguments(argc, argv), S)) {
    case Parsed::Done:
      return AsCode(ExitStatus::Converted);
    case Parsed::OutputFailed:
      return AsCode(ExitStatus::Failed);
    case Parsed::UsageError:
      return AsCode(ExitStatus::UsageError);
    case Parsed::Run:
      break;
  }
  Plan P = MakePlan(S);
  CheckPlan(P);
  if (!P.Refusals.empty()) {
    std::string Text;
    for (const std::string& Line : P.Refusals) Text += Line;
    platform::WriteStandardError(Text + "htm2txt: nothing was written\n");
    return AsCode(ExitStatus::Failed);
  }
  std::string Failures;
  for (const std::string& Line : P.Failures) Failures += Line;
  if (!Failures.empty()) platform::WriteStandardError(Failures);
  platform::CatchInterruptions();
  const std::size_t Converted = Run(P, S);
  if (const int Signal = platform::Interruption()) {
    platform::WriteStandardError("htm2txt: interrupted: " + std::to_string(Converted) + " of " +
                                 std::to_string(P.Jobs.size()) + " pages done\n");
    platform::EndInterrupted(Signal);
  }
  return Converted == P.Jobs.size() && P.Failures.empty() ? AsCode(ExitStatus::Converted) : AsCode(ExitStatus::Failed);
}

}  // namespace

// Nothing thrown reaches past here: memory running out while a plan or a
// message is made ends the command with a message and status 1.
int main(int argc, char** argv) {
  platform::PrepareStandardStreams();
  try {
    return Main(argc, argv);
  } catch (...) {
    platform::WriteStandardError("htm2txt: the computer ran out of memory (or the program failed), so the pages "
                                 "not yet done were not converted\n");
    return AsCode(ExitStatus::Failed);
  }
}
