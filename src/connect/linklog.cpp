#include "linklog.h"

namespace communication {

Q_LOGGING_CATEGORY(lcLink, "veltra.link")

} // namespace communication
