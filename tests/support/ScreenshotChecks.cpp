/*
 * Runs five widget checks over one window, each whether or not an earlier one found a fault, and
 * joins the reports that are not empty with line breaks.
 */
#include "support/ScreenshotChecks.h"

#include "support/BlankButtons.h"
#include "support/CutTexts.h"
#include "support/DefaultTitles.h"
#include "support/ElidedNames.h"
#include "support/LaidOutside.h"

namespace kvtest {

std::string screenshotFaults(QWidget* window, const char* name) {
    std::string faults;
    for (const std::string& found :
         {blankButtons(window, name), cutTexts(window, name), elidedWithRoom(window, name),
          laidOutside(window, name), defaultTitles(window, name)})
        if (!found.empty()) faults += (faults.empty() ? "" : "\n") + found;
    return faults;
}

}  // namespace kvtest
