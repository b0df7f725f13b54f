// What the legacy binary readers (.doc, .xls) share: text in a Windows code
// page or in UTF-16, and the compound file's SummaryInformation for the
// frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/encoding/encoding.h"
#include "convert/office/ole2.h"
#include "convert/office/parts.h"

namespace htm2txt::office {

// A Windows code page number's encoding (1251 windows-1251, 932 Shift_JIS,
// 65001 UTF-8, 1200 UTF-16LE); windows-1252 for one not known.
encoding::Encoding CodePageEncoding(uint32_t CodePage);

// Appends Bytes in Encoding E as UTF-8.
void AppendDecoded(std::string_view Bytes, encoding::Encoding E, std::string& Out);
// Appends one UTF-16 code unit; a surrogate pair across two calls joins
// through Pending (0 at first; a lone surrogate gives U+FFFD).
void AppendUtf16Unit(uint16_t Unit, uint16_t& Pending, std::string& Out);

// The frame's fields from the "\5SummaryInformation" stream, when it is
// there and sound (a damaged one is left out: no reason to refuse a text).
void ReadSummary(const ole2::File& F, Frame& Facts);

// Each legacy format's reading, after the compound file is open: Done with
// D.Reader set, or a status with what is wrong told.
ConvertStatus ReadDoc(Document& D, std::unique_ptr<ole2::File> F, const ConvertOptions& Options);
ConvertStatus ReadXls(Document& D, std::unique_ptr<ole2::File> F, const ConvertOptions& Options);

}  // namespace htm2txt::office
