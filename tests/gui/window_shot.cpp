// window_shot <X window id> <file.png>: saves what an X window shows, for the scripts that drive
// the programs under a real X server and keep a picture of every window they pass.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_shot <window id> <file.png>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const WId id = static_cast<WId>(std::stoull(argv[1], nullptr, 0));
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap picture = screen ? screen->grabWindow(id) : QPixmap();
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "window_shot: could not save window %s\n", argv[1]);
        return 1;
    }
    return 0;
}
