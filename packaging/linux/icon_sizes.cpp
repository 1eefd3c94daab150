// Writes the program icon at the sizes of the desktop's icon theme, one
// picture per size in the theme's folder layout (SIZExSIZE/apps/NAME.png),
// from the one 128 x 128 icon stored with the form. Run at build time, so
// the sizes always follow that icon; the same icon and Qt give the same
// bytes.
//
// Usage: quorlin_icon_sizes SOURCE.png OUTPUT_DIR NAME SIZE...
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s SOURCE.png OUTPUT_DIR NAME SIZE...\n", argv[0]);
    return 2;
  }
  const QImage source(QString::fromLocal8Bit(argv[1]));
  if (source.isNull()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  const QImage icon = source.convertToFormat(QImage::Format_ARGB32);
  for (int i = 4; i < argc; ++i) {
    const int size = QString::fromLocal8Bit(argv[i]).toInt();
    if (size < 1 || size > 1024) {
      std::fprintf(stderr, "%s: no icon size: %s\n", argv[0], argv[i]);
      return 2;
    }
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    const QString file = QStringLiteral("%1/%2.png").arg(folder, QString::fromLocal8Bit(argv[3]));
    // Smooth scaling averages the source pixels, so the small sizes stay
    // recognisable instead of dropping every other line.
    const QImage scaled = size == icon.width() && size == icon.height()
                              ? icon
                              : icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!QDir().mkpath(folder) || !scaled.save(file, "PNG")) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
      return 1;
    }
  }
  return 0;
}
