// Temporary folders under the system's temp directory.
#include "tests/platform/foundation/TempFolder.h"

#include <stdlib.h>

#include <system_error>

namespace fndtest {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "k72test-XXXXXX").string();
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace fndtest
