// The file layer's state record, handed to every phase: the file's bytes,
// its object index, the security handler's key, the pages found, the fonts
// read so far. document.cpp owns it; xref.cpp, security.cpp, fonts.cpp and
// content.cpp each work on it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "convert/pdf/objects.h"
#include "convert/pdf/page_content.h"

namespace htm2txt::pdf {

// Pages kept at most: 16 bytes each, 16 MB for all.
inline constexpr int PageLimit = 1 << 20;
// The page tree's depth at most (a real one is a few levels).
inline constexpr int PageTreeDepthLimit = 64;
// Revisions (cross-reference sections chained by /Prev) followed at most.
inline constexpr int RevisionLimit = 4096;
// Decoded object streams kept: a page's objects are often in one or two.
inline constexpr std::size_t ObjectStreamCacheBytes = 8u << 20;
// Fonts read kept for the pages after: their tables, 8 MB at most in all.
inline constexpr std::size_t FontCacheBytes = 8u << 20;

// One object number's place: packed into 8 bytes so that the index stays
// compact (offsets only; objects are parsed when asked for).
struct Place {
  static constexpr uint64_t InFile = 1ull << 62, InStream = 2ull << 62, Free = 3ull << 62, TypeMask = 3ull << 62;
  uint64_t Bits = 0;
  static Place File(uint64_t Offset, uint32_t Gen) { return {InFile | (uint64_t{Gen & 0xFFFF} << 46) | (Offset & ((1ull << 46) - 1))}; }
  static Place Stream(uint32_t Number, uint32_t Index) { return {InStream | (uint64_t{Index & 0x3FFFFFFF} << 32) | Number}; }
  uint64_t Type() const { return Bits & TypeMask; }
  uint64_t Offset() const { return Bits & ((1ull << 46) - 1); }
  uint32_t Gen() const { return static_cast<uint32_t>((Bits >> 46) & 0xFFFF); }
  uint32_t StreamNumber() const { return static_cast<uint32_t>(Bits); }
  uint32_t IndexInStream() const { return static_cast<uint32_t>((Bits >> 32) & 0x3FFFFFFF); }
};

struct ObjectStream {
  uint32_t Number = 0;
  std::string Data;
  std::vector<std::pair<uint32_t, uint32_t>> Members;  // object number, offset in Data
};

// A font as the content needs it: each code's text and advance.
struct Font {
  uint32_t Id = 0;
  bool Composite = false, Vertical = false, Bold = false, Italic = false;
  // Glyph space to text space: 1/1000, or a Type 3 font's matrix.
  double GlyphScale = 0.001;
  // Tf's size to the type's size: 1 but for a Type 3 font whose em is not
  // a unit of text space.
  double SizeScale = 1;
  double SpaceWidth = 0;  // in glyph units
  // Simple fonts: per code, its text in Pool (Start[c]..Start[c+1]) and width.
  std::array<uint32_t, 257> Start{};
  std::array<float, 256> Widths{};
  std::string Pool;
  // Composite fonts: how a string splits into codes, and each code's CID,
  // text and width.
  struct CodeSpace {
    uint32_t Low, High;
    uint8_t Bytes;
  };
  std::vector<CodeSpace> Spaces;      // the encoding's
  std::vector<CodeSpace> TextSpaces;  // the ToUnicode CMap's, where the encoding has none
  struct CidRange {
    uint32_t Low, High, Cid;
  };
  std::vector<CidRange> Cids;  // empty: CID = code (Identity)
  struct WidthRange {
    uint32_t Low, High;
    float Width;
  };
  std::vector<WidthRange> CidWidths;
  float DefaultWidth = 1000;
  // Text by code from a ToUnicode CMap: ranges over a pool of code points.
  struct TextRange {
    uint32_t Low, High;
    uint32_t At;      // in TextPool
    uint16_t Length;  // code points; the last increases along a range
    uint8_t Bytes;    // the code's length in bytes
  };
  std::vector<TextRange> Texts;  // by length in bytes, then by code
  std::array<uint32_t, 6> TextGroups{};  // Texts of length B: [TextGroups[B], TextGroups[B + 1])
  std::vector<uint32_t> TextPool;
  // A TrueType composite font without ToUnicode: each glyph's character
  // from the font program's own cmap, and the CIDs' glyphs (empty: CID =
  // glyph).
  std::vector<uint32_t> GlyphText;
  std::vector<uint16_t> CidToGlyph;
  // A predefined CMap whose codes are Unicode or a known character set.
  enum class CodeText : uint8_t { None, Ucs2, Utf16, Utf8, Utf32, Legacy } Predefined = CodeText::None;
  uint8_t LegacyEncoding = 0;  // an encoding::Encoding, for Legacy
  std::size_t Cost() const {
    return sizeof(Font) + Pool.size() + (Spaces.size() + TextSpaces.size()) * sizeof(CodeSpace) + Cids.size() * sizeof(CidRange) +
           CidWidths.size() * sizeof(WidthRange) + Texts.size() * sizeof(TextRange) + TextPool.size() * 4 +
           GlyphText.size() * 4 + CidToGlyph.size() * 2;
  }
};

class DocumentState {
 public:
  zip::RandomAccess Source;
  std::vector<Place> Index;
  Object Trailer;
  bool Repaired = false;
  std::string ProblemText;
  Info Information;

  // The pages: each one's object, and the page tree node it hangs from.
  // A node keeps what its pages inherit (resources, boxes, rotation: its
  // own or its ancestors'), so a page reads no node again and needs no
  // /Parent.
  struct Node {
    uint32_t Number;
    int32_t Parent;
    pdf::Object Inherits;  // a dictionary of those keys only
  };
  std::vector<uint32_t> PageObjects;
  std::vector<int32_t> PageParents;
  std::vector<Node> Nodes;

  // The standard security handler, once opened.
  struct Security {
    bool On = false;
    int Revision = 0;
    std::string Key;
    bool StreamsAes = false, StringsAes = false;
    bool StreamsIdentity = false, StringsIdentity = false;
    bool EncryptMetadata = true;
    uint32_t EncryptObject = 0;  // the /Encrypt dictionary's number: not decrypted
  } Crypt;

  std::list<ObjectStream> ObjectStreams;  // newest first
  std::size_t ObjectStreamBytes = 0;
  std::list<std::pair<uint32_t, std::shared_ptr<Font>>> Fonts;  // newest first
  std::size_t FontBytes = 0;
  // Fonts that are no indirect object: numbered by their page and their
  // order on it, so that a page read again gives the same numbers.
  uint32_t NextFontId = 1u << 31;
  int LoadDepth = 0;

  // ---- document.cpp
  bool ReadAt(int64_t Offset, int64_t Count, std::string& Out) const;
  // Object Number as it stands in the file (decrypted). False when absent,
  // damaged, or a loop.
  bool Load(uint32_t Number, Object& Out);
  // "N G obj ..." at Offset; Number UINT32_MAX takes any object there.
  bool ReadIndirect(int64_t Offset, uint32_t Number, Object& Out);
  // Value itself, or the object it refers to (chains followed, bounded).
  const Object& Resolve(const Object& Value, Object& Holder);
  // A dictionary's value for Key, resolved.
  const Object& Get(const Object& Dict, std::string_view Key, Object& Holder);
  // A stream's data, decrypted and decoded. Cut: past Limit.
  bool StreamData(const Object& Stream, std::string& Out, bool* Cut = nullptr, std::size_t Limit = ResourceStreamLimit);
  // The same in pieces as they are decoded (DecodeStreamPieces).
  bool StreamPieces(const Object& Stream, const std::function<void(std::string_view)>& Take, bool* Cut, std::size_t Limit);
  // A stream's bytes as stored, decrypted, before its filters; Decoded
  // hands them to Decode, Cut telling either was cut.
  bool RawStream(const Object& Stream, std::string& Raw, bool* Cut, std::size_t Limit);
  bool Decoded(const Object& Stream, bool* Cut, std::size_t Limit, const std::function<bool(std::string, bool*)>& Decode);
  void Problem(std::string Text) {
    if (ProblemText.empty()) ProblemText = std::move(Text);
  }

  // ---- xref.cpp
  bool ReadCrossReference();
  // Rebuilds the index by scanning the file for "N G obj".
  bool Repair();
  void SetPlace(uint32_t Number, Place P, bool Override);

  // ---- security.cpp
  // Fault::None (also when not encrypted), Protected, or Damaged.
  Fault OpenSecurity();
  void DecryptString(std::string& Bytes, uint32_t Number, uint32_t Gen) const;
  void DecryptStream(std::string& Bytes, uint32_t Number, uint32_t Gen) const;
  void DecryptStrings(Object& O, uint32_t Number, uint32_t Gen) const;

  // ---- fonts.cpp
  // The font a resource names (Ref or a direct dictionary); never null.
  std::shared_ptr<Font> FontFor(const Object& FontRef);

  // ---- content.cpp
  Fault Interpret(int Index, PageSink& Sink);
};

}  // namespace htm2txt::pdf
