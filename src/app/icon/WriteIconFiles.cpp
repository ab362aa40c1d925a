// Writes the program's icon for the desktop's icon theme, drawn by the same code as the icon the
// windows show: OUT/scalable/apps/vantrel.svg and OUT/SIZExSIZE/apps/vantrel.png.
// Usage: vantrel-icon-files OUT

#include "app/Images.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

using namespace vantrel;

int main(int argc, char* argv[]) {
    QGuiApplication App(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantrel-icon-files OUT\n");
        return 2;
    }
    const QString Out = QString::fromLocal8Bit(argv[1]);
    const QString SvgDir = Out + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(SvgDir))
        return 1;
    QSvgGenerator Svg;
    Svg.setFileName(SvgDir + QStringLiteral("/vantrel.svg"));
    Svg.setSize({32, 32});
    Svg.setViewBox(QRect(0, 0, 32, 32));
    Svg.setTitle(QStringLiteral("Vantrel"));
    {
        QPainter P(&Svg);
        app::PaintAppIcon(P, 32);
    }
    for (const int Size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString Dir = Out + QStringLiteral("/%1x%1/apps").arg(Size);
        QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
        Image.fill(Qt::transparent);
        {
            QPainter P(&Image);
            app::PaintAppIcon(P, Size);
        }
        if (!QDir().mkpath(Dir) || !Image.save(Dir + QStringLiteral("/vantrel.png"))) {
            std::fprintf(stderr, "vantrel-icon-files: cannot write %s\n", qPrintable(Dir));
            return 1;
        }
    }
    return 0;
}
