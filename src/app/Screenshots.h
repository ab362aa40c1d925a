#pragma once
// Pictures of the program's windows for the user's guide, made by the program itself: the main
// window, thermometer, journal, log viewer, options pages and sensor manager, as they look after a
// few cycles on the simulated demo network, rendered off-screen to PNG files.

#include <string>
#include <vector>

namespace vantrel::app {

// The files the renderer writes, in this order.
std::vector<std::string> ScreenshotNames();

// Renders every window in Language (a language file's name without ".lng": "English",
// "Русский") into OutDir, working on the demo network in a fresh temporary data folder filled
// from AssetsDir (its Lang/ and demo/). Needs a QApplication. Returns an error text; empty on
// success.
std::string RenderScreenshots(const std::string& AssetsDir, const std::string& Language,
                              const std::string& OutDir);

} // namespace vantrel::app
