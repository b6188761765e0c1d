#pragma once
// Qt's own messages in the running application (platform notes such as "This plugin does not
// support raise()") go to the system log like the program's, not to standard error; critical
// and fatal ones still reach standard error as well.
namespace zr::app::detail {

void routeQtMessagesToSystemLog();

}  // namespace zr::app::detail
