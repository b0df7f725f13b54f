// The Encoding Standard's multi-byte decoders: gb18030 (GBK's too), Big5,
// EUC-JP, ISO-2022-JP, Shift_JIS and EUC-KR, each its handler written as the
// Standard writes it, one byte (or the end of the input) at a time, with the
// Standard's "restore" as a small stack of bytes read again before the input.
#include <algorithm>
#include <array>
#include <initializer_list>

#include "convert/encoding/encoding.h"
#include "convert/encoding/tables.h"
#include "convert/chars/utf8_runs.h"

namespace htm2txt::encoding {

namespace {

// Lies outside the byte range, so a handler can take it in the same int as a byte. It must be told
// apart before B is narrowed to uint8_t, where it would turn into 0xFF.
constexpr int EndOfQueue = -1;

// Error makes the caller write one U+FFFD and go on, so it does not stop the decoding. Finished
// comes back just for EndOfQueue.
enum class Result : uint8_t { Continue, Error, Finished };  // code points go straight to Out

// Bytes given back to the input, read before it. A handler restores at most
// three, and only bytes it has consumed, so a few are room enough.
struct Restored {
  static constexpr int Room = 8;
  uint8_t Stack[Room];
  int Count = 0;
  void Restore(std::initializer_list<uint8_t> Bytes) {  // the first is read first
    // Pushed from the last to the first because Pop takes from the top: Restore({0x30, 0x81,
    // 0x41}) is popped as 30, 81, 41.
    for (auto It = Bytes.end(); It != Bytes.begin();) Stack[Count++] = *--It;
  }
  bool Empty() const { return Count == 0; }
  int Pop() { return Stack[--Count]; }
};

// The lower bound keeps EndOfQueue out, which is negative.
bool IsAscii(int B) { return B >= 0 && B < 0x80; }

template <std::size_t N>
uint32_t IndexCodePoint(const std::array<uint16_t, N>& Index, uint32_t Pointer) {
  // 0 stands for no code point, whether the pointer lies past the table or the table holds 0
  // there; the handlers turn it into an error.
  return Pointer < N ? Index[Pointer] : 0;
}

// index gb18030 ranges code point; 0 for null.
uint32_t RangesCodePoint(uint32_t Pointer) {
  // Pointers up to 39419 stay within U+FFFF, and 189000 to 1237575 are U+10000 to U+10FFFF. The
  // gap between and everything above have no code point; without this test the search below would
  // count on from the last start before them.
  if ((Pointer > 39419 && Pointer < 189000) || Pointer > 1237575) return 0;
  if (Pointer == 7457) return 0xE7C7;
  const auto& Starts = tables::Gb18030RangePointers;
  // upper_bound finds the first start above Pointer, so the entry before it opens the range that
  // holds Pointer. The distance from that start is added to the range's first code point: 189000
  // starts at U+10000, so 189001 gives U+10001.
  const auto At = std::upper_bound(Starts.begin(), Starts.end(), Pointer) - Starts.begin() - 1;
  return tables::Gb18030RangeCodePoints[static_cast<std::size_t>(At)] + Pointer - Starts[static_cast<std::size_t>(At)];
}

// The end of the input with a leading byte pending is an error, else the end.
Result EndOfQueueAfter(uint8_t& Leading) {
  if (Leading == 0) return Result::Finished;
  // Cleared so that the next EndOfQueue gets Finished; End would otherwise loop on the same error.
  Leading = 0;
  return Result::Error;
}

// How a leading byte and the next end: their code point, or an error with
// the next byte read again when it is ASCII.
Result CodePointOrError(uint32_t C, int B, Restored& Q, Utf8Sink& Out) {
  if (C != 0) {
    Out.PutCodePoint(C);
    return Result::Continue;
  }
  // The handler has cleared its leading byte by now, so the restored byte starts afresh. In Big5,
  // 0x81 and then '<' gives U+FFFD and '<', so a broken pair does not swallow markup. A byte from
  // 0x80 up is consumed together with the lead.
  if (IsAscii(B)) Q.Restore({static_cast<uint8_t>(B)});
  return Result::Error;
}

// Ascii has to stay 0, the value State and OutputState start with in Decoder. The Escape case
// stores just the first four in OutputState, the character sets an escape can select; the last
// three are stops inside a sequence.
enum Iso2022JpState : uint8_t { Ascii, Roman, Katakana, LeadingByte, TrailingByte, EscapeStart, Escape };

}  // namespace

// A friend of Decoder, so the handlers keep pending bytes in its fields and a sequence cut between
// two Decode calls goes on in the next. A handler that restores bytes has left the broken sequence
// by the time it returns, or they would be read as its continuation.
struct MultiByte {
  // The pending bytes fill First, Second and Third in that order and are tested from the last
  // back, so the deepest one decides what B means. 0 can mark an empty slot because a stored byte
  // is at least 0x30.
  static Result Gb18030(Decoder& D, int B, Restored& Q, Utf8Sink& Out) {
    uint8_t& First = D.Leading;
    if (B == EndOfQueue) {
      if (First == 0 && D.Second == 0 && D.Third == 0) return Result::Finished;
      // However many bytes are pending, the end gives one U+FFFD for them all and restores none.
      First = D.Second = D.Third = 0;
      return Result::Error;
    }
    if (D.Third != 0) {
      if (B < 0x30 || B > 0x39) {
        // Only the first byte is given up. 81 30 81 41 gives U+FFFD, then '0' as text, then 81 41
        // read as a pair of its own.
        Q.Restore({D.Second, D.Third, static_cast<uint8_t>(B)});
        First = D.Second = D.Third = 0;
        return Result::Error;
      }
      // A number of mixed base: the second and fourth bytes have 10 values, the third 126. 90 30
      // 81 30 gives 15 * 12600 = 189000, which is U+10000.
      const uint32_t C = RangesCodePoint((First - 0x81u) * (10 * 126 * 10) + (D.Second - 0x30u) * (10 * 126) +
                                         (D.Third - 0x81u) * 10 + static_cast<uint32_t>(B) - 0x30u);
      First = D.Second = D.Third = 0;
      // The four bytes were well formed, so none is read again and the whole sequence costs one
      // U+FFFD.
      if (C == 0) return Result::Error;
      Out.PutCodePoint(C);
      return Result::Continue;
    }
    if (D.Second != 0) {
      if (B >= 0x81 && B <= 0xFE) {
        D.Third = static_cast<uint8_t>(B);
        return Result::Continue;
      }
      Q.Restore({D.Second, static_cast<uint8_t>(B)});
      First = D.Second = 0;
      return Result::Error;
    }
    if (First != 0) {
      if (B >= 0x30 && B <= 0x39) {
        D.Second = static_cast<uint8_t>(B);
        return Result::Continue;
      }
      const uint8_t Lead = First;
      First = 0;
      // 0x7F is no trailing byte, so the bytes above it move down by one to leave no hole: 0x7E is
      // cell 62 and 0x80 is cell 63, 190 cells to a lead.
      const int Offset = B < 0x7F ? 0x40 : 0x41;
      uint32_t C = 0;
      if ((B >= 0x40 && B <= 0x7E) || (B >= 0x80 && B <= 0xFE))
        C = IndexCodePoint(tables::Gb18030, (Lead - 0x81u) * 190 + static_cast<uint32_t>(B - Offset));
      return CodePointOrError(C, B, Q, Out);
    }
    if (IsAscii(B)) {
      Out.PutByte(static_cast<char>(B));
      return Result::Continue;
    }
    if (B == 0x80) {
      Out.PutCodePoint(0x20AC);
      return Result::Continue;
    }
    if (B >= 0x81 && B <= 0xFE) {
      First = static_cast<uint8_t>(B);
      return Result::Continue;
    }
    return Result::Error;
  }

  static Result Big5(Decoder& D, int B, Restored& Q, Utf8Sink& Out) {
    if (B == EndOfQueue) return EndOfQueueAfter(D.Leading);
    if (D.Leading != 0) {
      const uint8_t Lead = D.Leading;
      D.Leading = 0;
      const int Offset = B < 0x7F ? 0x40 : 0x62;
      uint32_t C = 0;
      if ((B >= 0x40 && B <= 0x7E) || (B >= 0xA1 && B <= 0xFE)) {
        // Each lead has 157 cells, 63 for 0x40 to 0x7E and 94 for 0xA1 to 0xFE. 88 62 gives 7 *
        // 157 + 34 = 1133, the first case below.
        const uint32_t Pointer = (Lead - 0x81u) * 157 + static_cast<uint32_t>(B - Offset);
        // The four pointers that give two code points each.
        switch (Pointer) {
          case 1133: Out.Put("\xC3\x8A\xCC\x84", 4); return Result::Continue;  // U+00CA U+0304
          case 1135: Out.Put("\xC3\x8A\xCC\x8C", 4); return Result::Continue;  // U+00CA U+030C
          case 1164: Out.Put("\xC3\xAA\xCC\x84", 4); return Result::Continue;  // U+00EA U+0304
          case 1166: Out.Put("\xC3\xAA\xCC\x8C", 4); return Result::Continue;  // U+00EA U+030C
          default: break;
        }
        // Looked up here and not by IndexCodePoint, which takes 16-bit tables: the Big5 index
        // reaches past U+FFFF.
        if (Pointer < tables::Big5.size()) C = tables::Big5[Pointer];
      }
      return CodePointOrError(C, B, Q, Out);
    }
    if (IsAscii(B)) {
      Out.PutByte(static_cast<char>(B));
      return Result::Continue;
    }
    if (B >= 0x81 && B <= 0xFE) {
      D.Leading = static_cast<uint8_t>(B);
      return Result::Continue;
    }
    return Result::Error;
  }

  static Result EucJp(Decoder& D, int B, Restored& Q, Utf8Sink& Out) {
    if (B == EndOfQueue) return EndOfQueueAfter(D.Leading);
    if (D.Leading == 0x8E && B >= 0xA1 && B <= 0xDF) {
      D.Leading = 0;
      // Half-width katakana, in the same order in both: 8E B1 gives U+FF71.
      Out.PutCodePoint(0xFF61u - 0xA1u + static_cast<uint32_t>(B));
      return Result::Continue;
    }
    // The second byte takes the place of 0x8F, which lives on in Jis0212 alone. The third byte
    // then meets an ordinary lead: 8F B0 A1 looks up 15 * 94 + 0 = 1410 in the Jis0212 table.
    if (D.Leading == 0x8F && B >= 0xA1 && B <= 0xFE) {
      D.Jis0212 = true;
      D.Leading = static_cast<uint8_t>(B);
      return Result::Continue;
    }
    if (D.Leading != 0) {
      const uint8_t Lead = D.Leading;
      D.Leading = 0;
      uint32_t C = 0;
      // A lead of 0x8E or 0x8F gets here when the byte after it was out of range. C then stays 0,
      // and 8E 41 gives U+FFFD and 'A'.
      if (Lead >= 0xA1 && Lead <= 0xFE && B >= 0xA1 && B <= 0xFE) {
        const uint32_t Pointer = (Lead - 0xA1u) * 94 + static_cast<uint32_t>(B) - 0xA1u;
        C = D.Jis0212 ? IndexCodePoint(tables::Jis0212, Pointer) : IndexCodePoint(tables::Jis0208, Pointer);
      }
      D.Jis0212 = false;
      return CodePointOrError(C, B, Q, Out);
    }
    if (IsAscii(B)) {
      Out.PutByte(static_cast<char>(B));
      return Result::Continue;
    }
    if (B == 0x8E || B == 0x8F || (B >= 0xA1 && B <= 0xFE)) {
      D.Leading = static_cast<uint8_t>(B);
      return Result::Continue;
    }
    return Result::Error;
  }

  static Result Iso2022Jp(Decoder& D, int B, Restored& Q, Utf8Sink& Out) {
    auto Emit = [&](uint32_t C) {
      D.Output = false;
      Out.PutCodePoint(C);
      return Result::Continue;
    };
    auto Fail = [&] {
      D.Output = false;
      return Result::Error;
    };
    switch (D.State) {
      case Ascii:
        // The comma sets the state and then returns the Result. Output is left as it is, since the
        // Escape case must still know whether anything came after the previous escape.
        if (B == 0x1B) return D.State = EscapeStart, Result::Continue;
        if (B == EndOfQueue) return Result::Finished;
        if (IsAscii(B) && B != 0x0E && B != 0x0F) return Emit(static_cast<uint32_t>(B));
        return Fail();
      case Roman:
        if (B == 0x1B) return D.State = EscapeStart, Result::Continue;
        if (B == 0x5C) return Emit(0x00A5);
        if (B == 0x7E) return Emit(0x203E);
        if (B == EndOfQueue) return Result::Finished;
        if (IsAscii(B) && B != 0x0E && B != 0x0F) return Emit(static_cast<uint32_t>(B));
        return Fail();
      case Katakana:
        if (B == 0x1B) return D.State = EscapeStart, Result::Continue;
        if (B >= 0x21 && B <= 0x5F) return Emit(0xFF61u - 0x21u + static_cast<uint32_t>(B));
        if (B == EndOfQueue) return Result::Finished;
        return Fail();
      case LeadingByte:
        if (B == 0x1B) return D.State = EscapeStart, Result::Continue;
        if (B >= 0x21 && B <= 0x7E) {
          D.Output = false;
          D.Leading = static_cast<uint8_t>(B);
          D.State = TrailingByte;
          return Result::Continue;
        }
        if (B == EndOfQueue) return Result::Finished;
        return Fail();
      case TrailingByte: {
        // The U+FFFD is for the lead byte left alone; the escape itself still counts.
        if (B == 0x1B) return D.State = EscapeStart, Result::Error;
        D.State = LeadingByte;
        if (B >= 0x21 && B <= 0x7E) {
          const uint32_t C = IndexCodePoint(tables::Jis0208, (D.Leading - 0x21u) * 94 + static_cast<uint32_t>(B) - 0x21u);
          if (C == 0) return Result::Error;
          Out.PutCodePoint(C);
          return Result::Continue;
        }
        return Result::Error;
      }
      case EscapeStart:
        if (B == 0x24 || B == 0x28) {
          D.Leading = static_cast<uint8_t>(B);
          D.State = Escape;
          return Result::Continue;
        }
        // The ESC alone is lost: in the Ascii state, ESC 'A' gives U+FFFD and 'A'. State goes back
        // to OutputState, the set in force before the ESC.
        if (B != EndOfQueue) Q.Restore({static_cast<uint8_t>(B)});
        D.Output = false;
        D.State = D.OutputState;
        return Result::Error;
      default: {  // Escape
        const uint8_t Lead = D.Leading;
        D.Leading = 0;
        int State = -1;
        if (Lead == 0x28 && B == 0x42) State = Ascii;
        if (Lead == 0x28 && B == 0x4A) State = Roman;
        if (Lead == 0x28 && B == 0x49) State = Katakana;
        if (Lead == 0x24 && (B == 0x40 || B == 0x42)) State = LeadingByte;
        if (State >= 0) {
          D.State = D.OutputState = static_cast<uint8_t>(State);
          // Output is still true when nothing was read since the last good escape. ESC ( B ESC ( J
          // therefore gives one U+FFFD at the second escape, though the switch to Roman is made
          // all the same.
          const bool Output = D.Output;
          D.Output = true;
          return Output ? Result::Error : Result::Continue;
        }
        if (B == EndOfQueue)
          Q.Restore({Lead});
        else
          Q.Restore({Lead, static_cast<uint8_t>(B)});
        D.Output = false;
        D.State = D.OutputState;
        return Result::Error;
      }
    }
  }

  static Result ShiftJis(Decoder& D, int B, Restored& Q, Utf8Sink& Out) {
    if (B == EndOfQueue) return EndOfQueueAfter(D.Leading);
    if (D.Leading != 0) {
      const uint8_t Lead = D.Leading;
      D.Leading = 0;
      const int Offset = B < 0x7F ? 0x40 : 0x41;
      // Leads 0x81 to 0x9F are rows 0 to 30, and 0xE0 goes on with row 31, so the leads missing
      // between them leave no hole. 82 A0 gives 1 * 188 + 95 = 283.
      const uint32_t LeadOffset = Lead < 0xA0 ? 0x81 : 0xC1;
      uint32_t C = 0;
      if ((B >= 0x40 && B <= 0x7E) || (B >= 0x80 && B <= 0xFC)) {
        const uint32_t Pointer = (Lead - LeadOffset) * 188 + static_cast<uint32_t>(B - Offset);
        // EUDC: the private use area, as Windows reads it.
        if (Pointer >= 8836 && Pointer <= 10715) {
          // F0 40 is pointer 47 * 188 = 8836 and gives U+E000; F9 FC is 10715 and gives U+E757.
          Out.PutCodePoint(0xE000u - 8836u + Pointer);
          return Result::Continue;
        }
        C = IndexCodePoint(tables::Jis0208, Pointer);
      }
      return CodePointOrError(C, B, Q, Out);
    }
    // 0x80 reads as U+0080, which takes two bytes in UTF-8, hence PutCodePoint and not PutByte.
    if (IsAscii(B) || B == 0x80) {
      Out.PutCodePoint(static_cast<uint32_t>(B));
      return Result::Continue;
    }
    if (B >= 0xA1 && B <= 0xDF) {
      Out.PutCodePoint(0xFF61u - 0xA1u + static_cast<uint32_t>(B));
      return Result::Continue;
    }
    if ((B >= 0x81 && B <= 0x9F) || (B >= 0xE0 && B <= 0xFC)) {
      D.Leading = static_cast<uint8_t>(B);
      return Result::Continue;
    }
    return Result::Error;
  }

  static Result EucKr(Decoder& D, int B, Restored& Q, Utf8Sink& Out) {
    if (B == EndOfQueue) return EndOfQueueAfter(D.Leading);
    if (D.Leading != 0) {
      const uint8_t Lead = D.Leading;
      D.Leading = 0;
      uint32_t C = 0;
      // One unbroken range, so the offset is fixed, and cells without a character are left to the
      // table. B0 A1 gives 47 * 190 + 96 = 9026, U+AC00.
      if (B >= 0x41 && B <= 0xFE)
        C = IndexCodePoint(tables::EucKr, (Lead - 0x81u) * 190 + static_cast<uint32_t>(B) - 0x41u);
      return CodePointOrError(C, B, Q, Out);
    }
    if (IsAscii(B)) {
      Out.PutByte(static_cast<char>(B));
      return Result::Continue;
    }
    if (B >= 0x81 && B <= 0xFE) {
      D.Leading = static_cast<uint8_t>(B);
      return Result::Continue;
    }
    return Result::Error;
  }

  using Handler = Result (*)(Decoder&, int, Restored&, Utf8Sink&);

  static Handler Of(Encoding E) {
    switch (E) {
      case Encoding::Gbk:
      case Encoding::Gb18030: return Gb18030;  // GBK's decoder is gb18030's
      case Encoding::Big5: return Big5;
      case Encoding::EucJp: return EucJp;
      case Encoding::Iso2022Jp: return Iso2022Jp;
      case Encoding::ShiftJis: return ShiftJis;
      // Whatever is not listed gets the EUC-KR handler, so a new multi-byte encoding needs its own
      // case here.
      default: return EucKr;
    }
  }

  // Every decoder here but ISO-2022-JP reads an ASCII byte as itself when
  // nothing is pending, so runs of them are copied in bulk.
  static void Run(Decoder& D, const uint8_t* P, const uint8_t* End, std::string& Into) {
    const Handler Handle = Of(D.Enc);
    Utf8Sink Out(Into);
    const bool AsciiRuns = D.Enc != Encoding::Iso2022Jp;
    Restored Q;
    for (;;) {
      int B;
      if (!Q.Empty()) {
        B = Q.Pop();
      } else {
        // After a lead an ASCII byte may be the second half of a pair, as in Shift_JIS 83 5C, so
        // no run is copied then. Leading is enough to test for gb18030 too, whose Second and Third
        // are set only while it is.
        if (AsciiRuns && D.Leading == 0) {
          const uint8_t* Ascii = AsciiRunEnd(P, End);
          Out.PutRun(P, static_cast<std::size_t>(Ascii - P));
          P = Ascii;
        }
        // Q is empty here, so no restored byte is lost between calls; a pending sequence stays in
        // D.
        if (P == End) return;
        B = *P++;
      }
      if (Handle(D, B, Q, Out) == Result::Error) Out.PutReplacement();
    }
  }

  static void End(Decoder& D, std::string& Into) {
    const Handler Handle = Of(D.Enc);
    Utf8Sink Out(Into);
    Restored Q;
    for (;;) {
      // The end is signalled again after each error until the handler reports Finished. With ESC (
      // pending in the Ascii state, the first round gives U+FFFD and restores '(', the second
      // writes it, the third finishes.
      const int B = Q.Empty() ? EndOfQueue : Q.Pop();
      const Result R = Handle(D, B, Q, Out);
      if (R == Result::Error) Out.PutReplacement();
      if (R == Result::Finished && Q.Empty()) return;
    }
  }
};

void Decoder::DecodeMultiByte(const uint8_t* P, const uint8_t* End, std::string& Out) {
  MultiByte::Run(*this, P, End, Out);
}

void Decoder::FinishMultiByte(std::string& Out) { MultiByte::End(*this, Out); }

}  // namespace htm2txt::encoding
