// Which face the interface shows: the whole faceplate, or the compact part face.
#pragma once

#include "platform/foundation/Observable.h"

namespace k72 {

class FaceMode final : public fnd::ObservableObject {
 public:
  fnd::Published<bool> part{*this, false};
};

}  // namespace k72
