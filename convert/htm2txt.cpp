// Placeholder until the conversion lands.
#include "convert/htm2txt.h"

namespace htm2txt {
ConvertStatus ConvertPage(const std::string&, const std::string& Destination) {
  return Destination.empty() ? ConvertStatus::NoDestination : ConvertStatus::Done;
}
}  // namespace htm2txt
