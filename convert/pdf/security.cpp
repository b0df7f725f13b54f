// The standard security handler (to come): for now an encrypted file is
// told as protected.
#include "convert/pdf/document.h"

namespace htm2txt::pdf {

Fault DocumentState::OpenSecurity() {
  Crypt = Security();
  return Trailer.Find("Encrypt") ? Fault::Protected : Fault::None;
}

void DocumentState::DecryptString(std::string&, uint32_t, uint32_t) const {}
void DocumentState::DecryptStream(std::string&, uint32_t, uint32_t) const {}
void DocumentState::DecryptStrings(Object&, uint32_t, uint32_t) const {}

}  // namespace htm2txt::pdf
