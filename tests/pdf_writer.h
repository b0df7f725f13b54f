// A small PDF writer for tests, fuzz seeds and benchmarks: objects by
// number, pages with their content, streams plain or deflated, and the
// file written with a cross-reference table or stream, its objects in an
// object stream, an incremental update, or the damage a reader must survive
// (offsets that lie, no cross-reference at all).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pdftest {

inline std::string Deflate(const std::string& Data) {
  // Size goes in as the room for the worst case and comes back from compress2 as the length really
  // used, which the resize below cuts Out to.
  uLongf Size = compressBound(static_cast<uLong>(Data.size()));
  std::string Out(Size, '\0');
  compress2(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Data.data()), static_cast<uLong>(Data.size()), 6);
  Out.resize(Size);
  return Out;
}

// Entries come without their << >>. /Length counts the bytes as stored, after compression, because
// a reader uses it to find the end of the data.
inline std::string Stream(const std::string& Entries, const std::string& Data, bool Compress = false) {
  std::string Bytes = Compress ? Deflate(Data) : Data;
  return "<< " + Entries + (Compress ? " /Filter /FlateDecode" : "") + " /Length " + std::to_string(Bytes.size()) + " >>\nstream\n" +
         Bytes + "\nendstream";
}

enum class Xref { Table, Stream, ObjectStreams, None, LyingOffsets };

// Objects are added first and Write comes last: it appends the info dictionary and the object
// stream to Bodies, so it is meant to be called once.
struct Pdf {
  std::vector<std::string> Bodies;  // object N is Bodies[N - 1]
  std::vector<int> Pages;
  std::string Catalog;  // more catalog entries
  std::string Info;     // the info dictionary's entries; none when empty
  std::string TrailerExtra;
  // Members are initialized in the order declared, so Bodies must stay above these two. The page
  // tree becomes object 1, the catalog object 2, and the first object added is 3.
  int PagesNumber = Reserve();
  int CatalogNumber = Reserve();

  // Hands out a number before the body is known, so that a page can name its parent while the list
  // of kids is still growing; Set fills the body in later.
  int Reserve() {
    Bodies.emplace_back("null");
    return static_cast<int>(Bodies.size());
  }
  int Add(std::string Body) {
    Bodies.push_back(std::move(Body));
    return static_cast<int>(Bodies.size());
  }
  void Set(int Number, std::string Body) { Bodies[static_cast<std::size_t>(Number - 1)] = std::move(Body); }
  static std::string Ref(int Number) { return std::to_string(Number) + " 0 R"; }

  // A standard font with WinAnsi, the usual /F1.
  int Helvetica() {
    return Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths [" +
               Widths() + "] >>");
  }
  static std::string Widths() {
    std::string W;
    for (int c = 32; c < 127; ++c) W += c == 32 ? "278 " : "500 ";
    return W;
  }

  // A page showing Content with Resources ("/Font << /F1 N 0 R >>" ...).
  int Page(const std::string& Content, const std::string& Resources, bool Compress = true, const std::string& Extra = "") {
    int C = Add(Stream("", Content, Compress));
    int P = Add("<< /Type /Page /Parent " + Ref(PagesNumber) + " /MediaBox [0 0 612 792] /Resources << " + Resources +
                " >> /Contents " + Ref(C) + " " + Extra + " >>");
    Pages.push_back(P);
    return P;
  }

  void Finish() {
    std::string Kids;
    for (int P : Pages) Kids += Ref(P) + " ";
    Set(PagesNumber, "<< /Type /Pages /Kids [" + Kids + "] /Count " + std::to_string(Pages.size()) + " >>");
    Set(CatalogNumber, "<< /Type /Catalog /Pages " + Ref(PagesNumber) + " " + Catalog + " >>");
  }

  std::string Write(Xref How = Xref::Table) {
    Finish();
    // Added before the arrays below are sized from Bodies. Zero can stand for "none" because
    // object numbers start at 1.
    int InfoNumber = Info.empty() ? 0 : Add("<< " + Info + " >>");
    std::string Out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> Offsets(Bodies.size() + 2, 0);
    // The object's place inside the object stream, or -1 for one written on its own.
    std::vector<int> InStream(Bodies.size() + 2, -1);
    int ObjStm = 0;
    if (How == Xref::ObjectStreams) {
      // Every object that is not a stream goes into one object stream.
      std::string Head, Data;
      int Count = 0;
      for (std::size_t i = 0; i < Bodies.size(); ++i) {
        // PDF does not let a stream sit inside an object stream. The search is for the plain text,
        // so a body that merely contains it stays outside too.
        if (Bodies[i].find("stream\n") != std::string::npos) continue;
        // Pairs of number and offset, the offset counted from the start of Data: after a body of
        // 30 characters and its line end, the next object is at 31.
        Head += std::to_string(i + 1) + " " + std::to_string(Data.size()) + " ";
        InStream[i + 1] = Count++;
        Data += Bodies[i] + "\n";
      }
      ObjStm = static_cast<int>(Bodies.size()) + 1;
      Bodies.push_back(Stream("/Type /ObjStm /N " + std::to_string(Count) + " /First " + std::to_string(Head.size()), Head + Data, true));
      // The object stream itself keeps the -1, so the loop below writes it out as an ordinary
      // object.
      Offsets.resize(Bodies.size() + 2, 0);
      InStream.resize(Bodies.size() + 2, -1);
    }
    for (std::size_t i = 0; i < Bodies.size(); ++i) {
      if (InStream[i + 1] >= 0) continue;
      Offsets[i + 1] = Out.size();
      Out += std::to_string(i + 1) + " 0 obj\n" + Bodies[i] + "\nendobj\n";
    }
    std::string Trailer = "/Size " + std::to_string(Bodies.size() + 1) + " /Root " + Ref(CatalogNumber) +
                          (InfoNumber ? " /Info " + Ref(InfoNumber) : "") + " " + TrailerExtra;
    std::size_t XrefAt = Out.size();
    if (How == Xref::Table || How == Xref::LyingOffsets || How == Xref::None) {
      // Without startxref or a table, a reader can find the objects only by searching for their "N
      // 0 obj" lines.
      if (How == Xref::None) return Out + "trailer\n<< " + Trailer + " >>\n%%EOF\n";
      Out += "xref\n0 " + std::to_string(Bodies.size() + 1) + "\n0000000000 65535 f\r\n";
      for (std::size_t i = 1; i <= Bodies.size(); ++i) {
        char Line[32];
        // An entry is exactly 20 bytes, which lets readers compute its position. A lying offset
        // still falls inside the file: object 1, written right after the 15-byte header, is listed
        // at 15 / 2 + 3 = 10.
        std::snprintf(Line, sizeof Line, "%010zu 00000 n\r\n", How == Xref::LyingOffsets ? Offsets[i] / 2 + 3 : Offsets[i]);
        Out += Line;
      }
      Out += "trailer\n<< " + Trailer + " >>\nstartxref\n" + std::to_string(XrefAt) + "\n%%EOF\n";
      return Out;
    }
    // A cross-reference stream: /W [1 4 2].
    std::string Rows;
    // Seven bytes a row, high byte first: Row(1, 300, 0) gives 01 00 00 01 2C 00 00. A must fit 32
    // bits and B 16.
    auto Row = [&](int Type, uint64_t A, int B) {
      Rows += static_cast<char>(Type);
      for (int k = 3; k >= 0; --k) Rows += static_cast<char>((A >> (8 * k)) & 0xFF);
      Rows += static_cast<char>((B >> 8) & 0xFF);
      Rows += static_cast<char>(B & 0xFF);
    };
    Row(0, 0, 65535);
    for (std::size_t i = 1; i <= Bodies.size(); ++i) {
      // Type 2 names the object stream and the index in it; type 1 gives a file offset and the
      // generation.
      if (InStream[i] >= 0) Row(2, static_cast<uint64_t>(ObjStm), InStream[i]);
      else Row(1, Offsets[i], 0);
    }
    // The cross-reference stream is an object too and lists itself. Its offset is XrefAt, as
    // nothing has been appended to Out since that was taken.
    std::size_t Self = Bodies.size() + 1;
    Row(1, XrefAt, 0);
    Out += std::to_string(Self) + " 0 obj\n" +
           Stream("/Type /XRef /W [1 4 2] /Size " + std::to_string(Self + 1) + " /Root " + Ref(CatalogNumber) +
                      (InfoNumber ? " /Info " + Ref(InfoNumber) : "") + " " + TrailerExtra,
                  Rows, true) +
           "\nendobj\nstartxref\n" + std::to_string(XrefAt) + "\n%%EOF\n";
    return Out;
  }
};

// An incremental update: objects replaced or added after File's end, with
// a table whose /Prev is the file's last cross-reference.
inline std::string Update(const std::string& File, const std::vector<std::pair<int, std::string>>& Objects, int Size, int Root) {
  // The last startxref counts, so an updated file can be updated again. File must have one, which
  // a file written with Xref::None has not.
  std::size_t Mark = File.rfind("startxref");
  // Ten characters are "startxref" and its line end; the digits up to the next line end are the
  // old table's offset.
  std::string Prev = File.substr(Mark + 10, File.find('\n', Mark + 10) - Mark - 10);
  std::string Out = File;
  std::vector<std::pair<int, std::size_t>> Offsets;
  for (const auto& [Number, Body] : Objects) {
    Offsets.emplace_back(Number, Out.size());
    Out += std::to_string(Number) + " 0 obj\n" + Body + "\nendobj\n";
  }
  std::size_t XrefAt = Out.size();
  Out += "xref\n";
  for (const auto& [Number, Offset] : Offsets) {
    char Line[32];
    std::snprintf(Line, sizeof Line, "%010zu 00000 n\r\n", Offset);
    // A subsection of one entry for each object, so the numbers need be neither consecutive nor
    // sorted.
    Out += std::to_string(Number) + " 1\n" + Line;
  }
  Out += "trailer\n<< /Size " + std::to_string(Size) + " /Root " + std::to_string(Root) + " 0 R /Prev " + Prev + " >>\nstartxref\n" +
         std::to_string(XrefAt) + "\n%%EOF\n";
  return Out;
}

}  // namespace pdftest
