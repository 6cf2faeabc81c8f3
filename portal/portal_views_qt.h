#pragma once
// The windows of the portal import form and the retrieval form, and the program's browser.
namespace portal {

// Registers both views with the Qt port and, when the build has Qt WebEngine, its browser and
// the desktop's download folder.
void registerQtViews();

}  // namespace portal
