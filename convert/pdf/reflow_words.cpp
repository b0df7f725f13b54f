// Runs -> words: a page's runs gathered, the page turned upright by its
// main writing direction (a rotated page, a page of vertical text), each
// run split at its spaces, and pieces that touch on one baseline joined
// into one word (a PDF often shows a word glyph by glyph).
#include <algorithm>
#include <cmath>

#include "convert/pdf/reflow.h"

namespace htm2txt::pdf {

void WordCollector::BeginPage(const PageInfo& P) {
  Info = P;
  RawText.clear();
  Runs.clear();
  Links.clear();
  Dropped = false;
  Page = PageWords{};
  Page.Index = P.Index;
}

void WordCollector::Run(const TextRun& R) {
  if (R.Utf8.empty()) return;
  if (Runs.size() >= MaxRunsPerPage || RawText.size() + R.Utf8.size() > MaxTextPerPage) {
    Dropped = true;
    return;
  }
  Runs.push_back(RawRun{static_cast<uint32_t>(RawText.size()), static_cast<uint32_t>(R.Utf8.size()), R.Origin,
                        R.End, R.FontSize, R.SpaceWidth, R.Font, R.Bold, R.Apart});
  RawText.append(R.Utf8);
}

void WordCollector::Link(std::string_view Uri, double Left, double Bottom, double Right, double Top) {
  if (!WantLinks || Links.size() >= MaxLinksPerPage || Uri.empty()) return;
  Links.push_back(RawLink{Left, Bottom, Right, Top, static_cast<int32_t>(Page.Uris.size())});
  Page.Uris.emplace_back(Uri);
}

namespace {

// The four ways a page's text can run: right, up, left, down.
enum Turn { ToRight, ToUp, ToLeft, ToDown };

Turn TurnOf(Point Origin, Point End) {
  const double dx = End.X - Origin.X, dy = End.Y - Origin.Y;
  if (std::abs(dx) >= std::abs(dy)) return dx >= 0 ? ToRight : ToLeft;
  return dy > 0 ? ToUp : ToDown;
}

// Turns a point of the page so that text running in direction T runs
// right; the page's corner goes to 0,0.
struct Upright {
  Turn T;
  double Left, Bottom, Right, Top;
  Point operator()(Point P) const {
    switch (T) {
      case ToUp: return {P.Y - Bottom, Right - P.X};
      case ToLeft: return {Right - P.X, Top - P.Y};
      case ToDown: return {Top - P.Y, P.X - Left};
      case ToRight: break;
    }
    return {P.X - Left, P.Y - Bottom};
  }
};

std::size_t CodePoints(std::string_view Text) {
  std::size_t n = 0;
  for (const char c : Text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void WordCollector::EndPage() {
  // The direction most of the page's letters run in.
  std::size_t Letters[4] = {};
  for (const RawRun& R : Runs) Letters[TurnOf(R.Origin, R.End)] += R.Length;
  const Turn Main = static_cast<Turn>(std::max_element(Letters, Letters + 4) - Letters);
  const Upright Turned{Main, Info.Left, Info.Bottom, Info.Right, Info.Top};
  const bool Sideways = Main == ToUp || Main == ToDown;
  Page.Width = Sideways ? Info.Top - Info.Bottom : Info.Right - Info.Left;
  Page.Height = Sideways ? Info.Right - Info.Left : Info.Top - Info.Bottom;

  std::vector<double> Sizes;
  Page.Text.reserve(RawText.size());
  bool TrailingSpace = false;
  for (const RawRun& R : Runs) {
    // A run across the main direction (a label turned in a figure) is not
    // part of the page's reading.
    if (R.Size <= 0 || TurnOf(R.Origin, R.End) != Main) continue;
    const Point O = Turned(R.Origin), E = Turned(R.End);
    const std::string_view Text(RawText.data() + R.At, R.Length);
    const std::size_t Count = CodePoints(Text);
    if (Count == 0) continue;
    // Where its words lie: a space as wide as the font's, the letters
    // sharing the rest alike.
    std::size_t Spaces = 0;
    for (const char c : Text) Spaces += IsSpace(c);
    const double Width = E.X - O.X, Space = R.SpaceWidth > 0 ? R.SpaceWidth : 0.25 * R.Size;
    double Advance = Count > Spaces ? (Width - Space * static_cast<double>(Spaces)) / static_cast<double>(Count - Spaces) : 0;
    double SpaceAdvance = Space;
    if (Advance <= 0.05 * R.Size) Advance = SpaceAdvance = Width / static_cast<double>(Count);
    if (Advance <= 0) Advance = SpaceAdvance = 0.5 * R.Size;  // a run that does not move (ActualText, say)
    std::size_t i = 0;
    double Before = 0;  // the advance of what comes before the piece
    bool Spaced = TrailingSpace || R.Apart;
    while (i < Text.size()) {
      if (IsSpace(Text[i])) {
        Spaced = true;
        ++i, Before += SpaceAdvance;
        continue;
      }
      std::size_t j = i, Points = 0;
      while (j < Text.size() && !IsSpace(Text[j])) Points += (static_cast<unsigned char>(Text[j++]) & 0xC0) != 0x80;
      Word W;
      W.X0 = O.X + Before;
      W.X1 = W.X0 + Advance * static_cast<double>(Points);
      W.Baseline = O.Y;
      W.Size = R.Size;
      W.SpaceWidth = R.SpaceWidth;
      W.Font = R.Font;
      W.Bold = R.Bold;
      W.SpaceBefore = Spaced;
      Page.Letters += static_cast<int64_t>(Points);
      Sizes.push_back(R.Size);
      // A piece touching the word before on its baseline continues it.
      Word* Prior = Page.Words.empty() ? nullptr : &Page.Words.back();
      if (Prior != nullptr && !Spaced && i == 0 && std::abs(Prior->Baseline - W.Baseline) < 0.15 * W.Size &&
          W.X0 - Prior->X1 < 0.1 * W.Size + 0.3 * SpaceOf(W) && W.X0 - Prior->X1 > -0.3 * W.Size &&
          Prior->At + Prior->Length == Page.Text.size()) {
        Page.Text.append(Text.substr(i, j - i));
        Prior->Length += static_cast<uint32_t>(j - i);
        Prior->X1 = std::max(Prior->X1, W.X1);
        Prior->Bold = Prior->Bold && W.Bold;
        Prior->Size = std::max(Prior->Size, W.Size);
      } else {
        W.At = static_cast<uint32_t>(Page.Text.size());
        W.Length = static_cast<uint32_t>(j - i);
        Page.Text.append(Text.substr(i, j - i));
        Page.Words.push_back(W);
      }
      Before += Advance * static_cast<double>(Points);
      Spaced = false;
      i = j;
    }
    TrailingSpace = Spaced;  // a run that ends in a space keeps the next one apart
  }
  if (!Sizes.empty()) {
    std::nth_element(Sizes.begin(), Sizes.begin() + static_cast<std::ptrdiff_t>(Sizes.size() / 2), Sizes.end());
    Page.MedianSize = Sizes[Sizes.size() / 2];
  }
  // Links: a word whose middle lies in a link's box is its text.
  for (const RawLink& L : Links) {
    const Point A = Turned({L.Left, L.Bottom}), B = Turned({L.Right, L.Top});
    const double X0 = std::min(A.X, B.X), X1 = std::max(A.X, B.X), Y0 = std::min(A.Y, B.Y), Y1 = std::max(A.Y, B.Y);
    for (Word& W : Page.Words) {
      const double X = 0.5 * (W.X0 + W.X1), Y = W.Baseline + 0.3 * W.Size;
      if (X >= X0 && X <= X1 && Y >= Y0 && Y <= Y1) W.Link = L.Uri;
    }
  }
  RawText.clear();
  Runs.clear();
}

}  // namespace htm2txt::pdf
