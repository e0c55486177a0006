#include "linklog.h"

namespace communication {

// Off by default so a normal run prints nothing but failures;
// QT_LOGGING_RULES="veltra.link.debug=true" shows every frame.
Q_LOGGING_CATEGORY(lcLink, "veltra.link", QtInfoMsg)

} // namespace communication
