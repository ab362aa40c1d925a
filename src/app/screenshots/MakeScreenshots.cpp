// Renders the pictures of the user's guide: OUT/en/*.png in English and OUT/ru/*.png in Russian,
// each window as it looks on the simulated demo network (see app/Screenshots.h).
// Usage: vantrel-screenshots SOURCE_DIR OUT   (SOURCE_DIR holds Lang/ and demo/)

#include "app/Screenshots.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication App(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantrel-screenshots SOURCE_DIR OUT\n");
        return 2;
    }
    const std::string Source = argv[1], Out = argv[2];
    for (const auto& [Language, Folder] :
         {std::pair<const char*, const char*>{"English", "en"}, {"Русский", "ru"}}) {
        const std::string Error =
            vantrel::app::RenderScreenshots(Source, Language, Out + "/" + Folder);
        if (!Error.empty()) {
            std::fprintf(stderr, "vantrel-screenshots: %s: %s\n", Folder, Error.c_str());
            return 1;
        }
    }
    return 0;
}
