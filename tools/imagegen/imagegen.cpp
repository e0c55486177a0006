// Draws every picture under src/File/img/. The pictures are committed; run this only to change
// them:  imagegen <path to src/File/img>
//
// Everything is drawn from paths (no text, no fonts) so the output does not depend on the fonts
// of the machine that runs it.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The colours of the program's dark panels, so the pictures sit well on them.
const QColor kPanel(50, 55, 63);
const QColor kText(220, 220, 220);
// Marks the active state in most pairs of pictures: a ticked box, a selected cell, a toggle that
// is on. drawRouteCell and drawLine write out the same red, green and blue with an alpha of their
// own, so a new accent colour has to be changed there too.
const QColor kAccent(0, 183, 238);
const QColor kOrange(255, 127, 39);
const QColor kRed(214, 48, 49);
const QColor kGreen(46, 204, 113);
const QColor kSelectBlue(49, 49, 117);

using Painter = std::function<void(QPainter &, const QSizeF &)>;

// Calls the draw function once on a transparent image of w by h pixels and hands the result back.
// The draw functions take their coordinates from the size passed in, so one function can serve
// several icon sizes.
QImage render(int w, int h, const Painter &draw)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory. Without this fill, whatever the shapes leave
    // uncovered would be noise instead of transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, QSizeF(w, h));
    // Painting has to be finished before the image is converted; otherwise the painter would still
    // be active on it.
    p.end();
    // Painting is done in premultiplied form, which suits blending. The result leaves in plain
    // ARGB, where the colour values are independent of the alpha.
    return img.convertToFormat(QImage::Format_ARGB32);
}

// A failure is reported here and returned as false rather than ending the program, so main can go
// on with the remaining pictures.
bool savePng(const QDir &dir, const char *name, const QImage &img)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Appends the low byte first, as the icon format wants. 296 becomes 40, 1, since 296 = 1 * 256 +
// 40. Bits above the sixteenth are dropped, and v must not be negative.
void put16(QByteArray &out, int v)
{
    out.append(char(v % 256));
    out.append(char(v / 256 % 256));
}

// The low half goes first, so all four bytes end up in little-endian order: 65576 splits into 40
// and 1 and gives 40, 0, 1, 0. Each half is at most 65535 and so fits put16.
void put32(QByteArray &out, quint32 v)
{
    put16(out, int(v % 65536));
    put16(out, int(v / 65536));
}

// One icon image in the classic DIB form: 32-bit BGRA rows bottom-up, then the 1-bit AND mask.
// Every ICO reader (Windows' resource compiler, Qt's plugin) understands it.
QByteArray dibEntry(const QImage &src)
{
    const QImage img = src.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width();
    const int h = img.height();
    QByteArray out;
    // The header's own length. The fields from here to the last zero add up to these 40 bytes:
    // nine of four bytes and two of two.
    put32(out, 40);
    put32(out, quint32(w));
    // The height field of an icon image counts the colour rows and the mask rows together, so a 48
    // pixel image states 96.
    put32(out, quint32(h * 2));
    // One plane, then 32 bits per pixel; the zero that follows means uncompressed.
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    // Counts the colour bytes only, without the mask: 16 x 16 pixels give 1024.
    put32(out, quint32(w * h * 4));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    // A positive height in the header means that the bottom row is stored first, so y runs
    // downwards to zero. The mask loop below has to use the same order, or the mask would be
    // upside down against the colours.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const QRgb px = img.pixel(x, y);
            out.append(char(qBlue(px)));
            out.append(char(qGreen(px)));
            out.append(char(qRed(px)));
            out.append(char(qAlpha(px)));
        }
    }
    // Mask rows are padded to a multiple of 32 bits. A width of 48 gives (48 + 31) / 32 = 2 words,
    // so 8 bytes although 6 would hold the bits; a width of 16 gives 4 bytes.
    const int maskStride = ((w + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < w; ++x) {
            // Only fully transparent pixels are masked out; partly transparent edge pixels stay
            // unmasked and rely on their alpha. The leftmost pixel is the highest bit of its byte:
            // x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
            if (qAlpha(img.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    // For 16 x 16 pixels this is 40 + 1024 + 16 * 4 = 1128 bytes.
    return out;
}

// Renders the drawing anew for each size instead of scaling one picture, so line widths can adapt
// to small icons. The images are built before the directory is written, because the directory
// needs their lengths. The order of sizes is the order in the file. Returns false, after a
// message, when the file cannot be opened or written.
bool saveIco(const QDir &dir, const char *name, const std::vector<int> &sizes, const Painter &draw)
{
    std::vector<QByteArray> entries;
    for (int s : sizes)
        entries.push_back(dibEntry(render(s, s, draw)));
    QByteArray out;
    // The six-byte file header: a reserved zero, type 1 for an icon, and the number of images.
    put16(out, 0);
    put16(out, 1);
    put16(out, int(sizes.size()));
    // The first image starts right behind the header and the directory, which takes 16 bytes per
    // image. With three sizes that is 6 + 48 = 54.
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int s = sizes[i];
        // Width and height have one byte each, which cannot hold 256; the format uses 0 for it.
        // The sizes requested in main stay at 128 or below.
        out.append(char(s >= 256 ? 0 : s));
        out.append(char(s >= 256 ? 0 : s));
        // No palette, then a reserved byte.
        out.append(char(0));
        out.append(char(0));
        put16(out, 1);
        put16(out, 32);
        put32(out, quint32(entries[i].size()));
        put32(out, offset);
        // Steps to where the next image will begin. A 48 pixel image takes 40 + 9216 + 384 = 9640
        // bytes, so after a first offset of 54 the second is 9694. This holds only while the
        // images are appended below in directory order and with nothing between them.
        offset += quint32(entries[i].size());
    }
    for (const QByteArray &e : entries)
        out.append(e);
    QFile f(dir.filePath(QString::fromLatin1(name)));
    // The write is tried only if the file opened, and a short count is treated as a failure as
    // well.
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        return false;
    }
    return true;
}

// Round caps reach half the pen width beyond both ends of a line, so strokes near the border need
// that much room.
QPen roundPen(const QColor &c, qreal width)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// ---- the car seen from above, nose at the top -------------------------------------------------

void drawCar(QPainter &p, const QSizeF &s)
{
    // Most positions are fractions of the size, but several corner offsets are fixed pixels. At a
    // size far from the 240 x 440 used in main, the corners would change their proportion to the
    // rest.
    const qreal w = s.width();
    const qreal h = s.height();

    // Wheels first: the body covers their inner halves.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 26, 30));
    // At a width of 240 a wheel is 31.2 pixels wide and the body starts at 16.8, so 14.4 pixels of
    // it disappear under the body and the rest sticks out.
    const qreal ww = w * 0.13;
    const qreal wh = h * 0.15;
    for (qreal y : {h * 0.15, h * 0.70}) {
        p.drawRoundedRect(QRectF(0, y, ww, wh), 4, 4);
        p.drawRoundedRect(QRectF(w - ww, y, ww, wh), 4, 4);
    }

    // The outline runs clockwise from the left end of the nose: over the front, down the right
    // side, along the tail and up the left side. The last curve ends at the starting point, so the
    // path needs no explicit closing.
    QPainterPath body;
    const qreal l = w * 0.07;
    const qreal r = w - l;
    body.moveTo(w * 0.28, 4);
    body.cubicTo(w * 0.45, 0, w * 0.55, 0, w * 0.72, 4);
    body.cubicTo(r - 4, 12, r, h * 0.06, r, h * 0.14);
    body.lineTo(r, h * 0.88);
    body.cubicTo(r, h * 0.96, r - 8, h - 2, w * 0.70, h - 2);
    body.lineTo(w * 0.30, h - 2);
    body.cubicTo(l + 8, h - 2, l, h * 0.96, l, h * 0.88);
    body.lineTo(l, h * 0.14);
    body.cubicTo(l, h * 0.06, l + 4, 12, w * 0.28, 4);
    // Dark at both sides and light in the middle, which makes the flat shape look rounded across
    // its width.
    QLinearGradient paint(0, 0, w, 0);
    paint.setColorAt(0.0, QColor(70, 78, 92));
    paint.setColorAt(0.5, QColor(112, 122, 140));
    paint.setColorAt(1.0, QColor(70, 78, 92));
    p.setBrush(paint);
    p.setPen(roundPen(QColor(190, 198, 210), 2));
    p.drawPath(body);

    // Mirrors.
    p.setBrush(QColor(96, 106, 122));
    // The mirrors are painted after the body and reach into it, so no gap shows: the left one ends
    // 5 pixels inside the body's edge, the right one starts 3 pixels inside and ends one pixel
    // before the picture's border.
    p.drawRoundedRect(QRectF(1, h * 0.35, l + 4, h * 0.035), 3, 3);
    p.drawRoundedRect(QRectF(r - 3, h * 0.35, l + 2, h * 0.035), 3, 3);

    // Glass: windscreen, side windows, rear window.
    const QColor glass(28, 40, 56);
    p.setPen(roundPen(QColor(150, 170, 190), 1.5));
    p.setBrush(glass);
    QPainterPath screen;
    screen.moveTo(w * 0.20, h * 0.33);
    screen.cubicTo(w * 0.22, h * 0.26, w * 0.30, h * 0.24, w * 0.50, h * 0.24);
    screen.cubicTo(w * 0.70, h * 0.24, w * 0.78, h * 0.26, w * 0.80, h * 0.33);
    screen.lineTo(w * 0.74, h * 0.38);
    screen.lineTo(w * 0.26, h * 0.38);
    screen.closeSubpath();
    p.drawPath(screen);
    QPainterPath rear;
    rear.moveTo(w * 0.26, h * 0.74);
    rear.lineTo(w * 0.74, h * 0.74);
    rear.lineTo(w * 0.78, h * 0.80);
    rear.cubicTo(w * 0.70, h * 0.82, w * 0.30, h * 0.82, w * 0.22, h * 0.80);
    rear.closeSubpath();
    p.drawPath(rear);
    // Both side windows share one outline, mirrored about the middle: 0.17 and 0.23 on the left
    // become 0.83 and 0.77 on the right. x0 is the outer edge, which is longer than the inner one
    // at x1.
    for (bool left : {true, false}) {
        const qreal x0 = left ? w * 0.17 : w * 0.83;
        const qreal x1 = left ? w * 0.23 : w * 0.77;
        QPainterPath side;
        side.moveTo(x0, h * 0.37);
        side.lineTo(x1, h * 0.41);
        side.lineTo(x1, h * 0.70);
        side.lineTo(x0, h * 0.74);
        side.closeSubpath();
        p.drawPath(side);
    }

    // Roof.
    QLinearGradient roof(0, h * 0.38, 0, h * 0.74);
    roof.setColorAt(0, QColor(126, 136, 154));
    roof.setColorAt(1, QColor(100, 110, 128));
    p.setBrush(roof);
    p.setPen(roundPen(QColor(170, 180, 196), 1));
    // The roof stays just clear of the glass around it, 0.40 against the windscreen's 0.38 and
    // 0.25 against the side windows' 0.23. The body colour shows through these gaps as the
    // pillars.
    p.drawRoundedRect(QRectF(w * 0.25, h * 0.40, w * 0.50, h * 0.33), 8, 8);

    // Bonnet line and lights.
    p.setPen(roundPen(QColor(150, 160, 176), 1.2));
    p.drawLine(QPointF(w * 0.36, h * 0.08), QPointF(w * 0.33, h * 0.22));
    p.drawLine(QPointF(w * 0.64, h * 0.08), QPointF(w * 0.67, h * 0.22));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 244, 214));
    p.drawEllipse(QRectF(w * 0.14, h * 0.025, w * 0.14, h * 0.025));
    p.drawEllipse(QRectF(w * 0.72, h * 0.025, w * 0.14, h * 0.025));
    p.setBrush(QColor(200, 30, 40));
    p.drawRoundedRect(QRectF(w * 0.13, h * 0.955, w * 0.16, h * 0.018), 3, 3);
    p.drawRoundedRect(QRectF(w * 0.71, h * 0.955, w * 0.16, h * 0.018), 3, 3);
}

// ---- speakers -----------------------------------------------------------------------------------

void drawSpeaker(QPainter &p, const QSizeF &s, const QColor &rim, const QColor &cone, bool glow)
{
    const QPointF c(s.width() / 2, s.height() / 2);
    // The radius comes from the width alone, so the picture is meant to be square. The rings below
    // subtract up to 8 pixels from it, so the width must be well above 18. At 30 pixels R is 14.
    const qreal R = s.width() / 2 - 1;
    if (glow) {
        // Painted first, so that only the part outside the speaker stays visible. At 30 pixels the
        // halo has a radius of 15, is even up to 10.5 and fades from there to the border.
        QRadialGradient g(c, R + 1);
        g.setColorAt(0.70, QColor(rim.red(), rim.green(), rim.blue(), 200));
        // The end of the fade keeps the rim's colour and lowers only the alpha, so the halo
        // vanishes without shifting towards another colour.
        g.setColorAt(1.00, QColor(rim.red(), rim.green(), rim.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, R + 1, R + 1);
    }
    p.setPen(roundPen(rim, 2));
    p.setBrush(QColor(36, 38, 44));
    // From here on smaller circles cover larger ones: the rim at R - 2, the cone at R - 5, a ring
    // at R - 8 and the hub in the middle. Changing the order would hide the inner ones.
    p.drawEllipse(c, R - 2, R - 2);
    QRadialGradient coneFill(c, R - 4);
    coneFill.setColorAt(0, cone.lighter(130));
    coneFill.setColorAt(1, cone.darker(160));
    p.setPen(roundPen(cone.darker(130), 1));
    p.setBrush(coneFill);
    p.drawEllipse(c, R - 5, R - 5);
    p.setPen(roundPen(cone.darker(170), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, R - 8, R - 8);
    p.setPen(Qt::NoPen);
    p.setBrush(rim);
    p.drawEllipse(c, R * 0.22, R * 0.22);
}

// A small speaker glyph (box and horn) for the mute buttons, in a w x h box.
QPainterPath speakerGlyph(const QSizeF &s)
{
    // The outline is symmetric about half the height: 0.38 pairs with 0.62 and 0.18 with 0.82.
    // Only the path is returned; the caller sets pen and brush.
    const qreal w = s.width();
    const qreal h = s.height();
    QPainterPath path;
    path.moveTo(w * 0.14, h * 0.38);
    path.lineTo(w * 0.30, h * 0.38);
    path.lineTo(w * 0.52, h * 0.18);
    path.lineTo(w * 0.52, h * 0.82);
    path.lineTo(w * 0.30, h * 0.62);
    path.lineTo(w * 0.14, h * 0.62);
    path.closeSubpath();
    return path;
}

// The same glyph serves both states; colour and what stands to its right tell them apart: a red
// cross when muted, two green sound arcs when not.
void drawMute(QPainter &p, const QSizeF &s, bool muted)
{
    const qreal w = s.width();
    const qreal h = s.height();
    const QColor colour = muted ? kRed : kText;
    p.setPen(roundPen(colour, 1.2));
    p.setBrush(colour);
    p.drawPath(speakerGlyph(s));
    p.setBrush(Qt::NoBrush);
    if (muted) {
        p.setPen(roundPen(kRed, 2.2));
        p.drawLine(QPointF(w * 0.62, h * 0.36), QPointF(w * 0.86, h * 0.64));
        p.drawLine(QPointF(w * 0.86, h * 0.36), QPointF(w * 0.62, h * 0.64));
    } else {
        p.setPen(roundPen(kGreen, 2));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at -50 and spanning 100 degrees centres the arc on the right-hand side, facing
        // away from the horn.
        p.drawArc(QRectF(w * 0.40, h * 0.32, w * 0.24, h * 0.36), -50 * 16, 100 * 16);
        p.drawArc(QRectF(w * 0.36, h * 0.20, w * 0.44, h * 0.60), -50 * 16, 100 * 16);
    }
}

// One period of a sine across the button; the inverted phase starts downwards.
void drawPhase(QPainter &p, const QSizeF &s, bool inverted)
{
    const qreal w = s.width();
    const qreal h = s.height();
    p.setPen(roundPen(QColor(120, 130, 146), 1));
    p.drawLine(QPointF(w * 0.12, h / 2), QPointF(w * 0.88, h / 2));
    QPainterPath wave;
    const int steps = 48;
    // Runs to steps inclusive, giving 49 points for 48 segments, so the wave ends exactly where
    // the period does.
    for (int i = 0; i <= steps; ++i) {
        const qreal t = qreal(i) / steps;
        // y grows downwards, so subtracting makes the normal wave rise first. For a height of 30
        // and i = 12, t is 0.25 and the sine 1: y is 15 - 8.4 = 6.6, or 23.4 when inverted.
        const qreal y = h / 2 - (inverted ? -1 : 1) * h * 0.28 * qSin(t * 2 * M_PI);
        const QPointF pt(w * 0.12 + t * w * 0.76, y);
        if (i == 0)
            wave.moveTo(pt);
        else
            wave.lineTo(pt);
    }
    p.setPen(roundPen(inverted ? kOrange : kAccent, 2.2));
    p.drawPath(wave);
}

// ---- check boxes and routing cells ------------------------------------------------------------

QPainterPath tick(const QRectF &r)
{
    // An open path of two strokes, to be drawn with a pen and no brush; with a brush set, Qt would
    // fill the triangle between its ends. drawCheck and drawMark both use it.
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52);
    path.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72);
    path.lineTo(r.left() + r.width() * 0.78, r.top() + r.height() * 0.30);
    return path;
}

void drawCheck(QPainter &p, const QSizeF &s, bool checked)
{
    // The inset keeps the outline inside the picture: the pen is 1.5 wide, so its outer half
    // reaches to 0.75 pixels from the border.
    const QRectF box(1.5, 1.5, s.width() - 3, s.height() - 3);
    p.setPen(roundPen(checked ? kAccent : QColor(150, 158, 170), 1.5));
    p.setBrush(checked ? kAccent : QColor(36, 40, 46));
    p.drawRoundedRect(box, 3, 3);
    if (checked) {
        p.setPen(roundPen(Qt::white, 2.2));
        // Drops the box's fill before the open tick path is drawn, which would otherwise be filled
        // too.
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick(box));
    }
}

// The three looks of a routing cell. Hover takes the border colour of a selected cell and the fill
// of an unselected one, so it hints at a selection without looking like one.
enum class Cell
{
    Unselected,
    Selected,
    Hover
};

void drawRouteCell(QPainter &p, const QSizeF &s, Cell cell)
{
    const QRectF box(2, 2, s.width() - 4, s.height() - 4);
    const QColor border = cell == Cell::Unselected ? QColor(120, 128, 140) : kAccent;
    const QColor fill = cell == Cell::Selected ? QColor(0, 120, 170) : QColor(38, 42, 50);
    p.setPen(roundPen(border, cell == Cell::Hover ? 2.5 : 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(box, 5, 5);
    if (cell == Cell::Selected) {
        p.setPen(Qt::NoPen);
        // The gradient is a little larger than the disc, 0.28 against 0.24 of the box width, so
        // the disc's edge stays slightly lighter than the full accent colour.
        QRadialGradient g(box.center(), box.width() * 0.28);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, kAccent);
        p.setBrush(g);
        p.drawEllipse(box.center(), box.width() * 0.24, box.width() * 0.24);
    } else if (cell == Cell::Hover) {
        // The accent colour at partial alpha: an open, fainter ring where a selected cell has its
        // filled disc.
        p.setPen(roundPen(QColor(0, 183, 238, 160), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.center(), box.width() * 0.22, box.width() * 0.22);
    }
}

// ---- window buttons -----------------------------------------------------------------------------

enum class WinButton
{
    Min,
    Max,
    Close
};

// Without hover only the glyph is painted and the background stays transparent. With hover a plate
// goes under it first, red for closing and blue for the other two, and the glyph turns white.
void drawWindowButton(QPainter &p, const QSizeF &s, WinButton which, bool hover)
{
    const qreal w = s.width();
    const qreal h = s.height();
    if (hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(which == WinButton::Close ? kRed : QColor(82, 84, 144));
        p.drawRoundedRect(QRectF(0, 0, w, h), 3, 3);
    }
    const QColor glyph = hover ? Qt::white : kText;
    p.setPen(roundPen(glyph, 1.6));
    p.setBrush(Qt::NoBrush);
    switch (which) {
    case WinButton::Min:
        p.drawLine(QPointF(w * 0.25, h * 0.62), QPointF(w * 0.75, h * 0.62));
        break;
    case WinButton::Max:
        p.drawRect(QRectF(w * 0.26, h * 0.26, w * 0.48, h * 0.48));
        // A second line just under the top edge, which reads as the title bar of a window.
        p.drawLine(QPointF(w * 0.26, h * 0.32), QPointF(w * 0.74, h * 0.32));
        break;
    case WinButton::Close:
        p.drawLine(QPointF(w * 0.28, h * 0.28), QPointF(w * 0.72, h * 0.72));
        p.drawLine(QPointF(w * 0.72, h * 0.28), QPointF(w * 0.28, h * 0.72));
        break;
    }
}

// ---- dialog icons -------------------------------------------------------------------------------

void drawBadge(QPainter &p, const QSizeF &s, const QColor &colour, bool information)
{
    const QPointF c(s.width() / 2, s.height() / 2);
    // Leaves 1.5 pixels around the disc for its outline: a 41 pixel badge has a radius of 19.
    const qreal R = s.width() / 2 - 1.5;
    // The centre of the gradient is moved up and to the left, so the disc seems lit from there.
    // The radius of 1.4 R nearly reaches the far rim, which lies about 1.42 R from that centre.
    QRadialGradient g(c - QPointF(R * 0.3, R * 0.3), R * 1.4);
    g.setColorAt(0, colour.lighter(135));
    g.setColorAt(1, colour.darker(120));
    p.setPen(roundPen(colour.darker(140), 1.2));
    p.setBrush(g);
    p.drawEllipse(c, R, R);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal bar = R * 0.26;
    // Both signs are made of one bar and one dot. With the dot on top they form an "i", with the
    // bar on top an exclamation mark.
    if (information) {
        p.drawEllipse(QPointF(c.x(), c.y() - R * 0.48), bar * 0.62, bar * 0.62);
        p.drawRoundedRect(QRectF(c.x() - bar / 2, c.y() - R * 0.22, bar, R * 0.82), bar / 2,
                          bar / 2);
    } else {
        p.drawRoundedRect(QRectF(c.x() - bar / 2, c.y() - R * 0.62, bar, R * 0.82), bar / 2,
                          bar / 2);
        p.drawEllipse(QPointF(c.x(), c.y() + R * 0.50), bar * 0.62, bar * 0.62);
    }
}

void drawFolder(QPainter &p, const QSizeF &s)
{
    const qreal w = s.width();
    const qreal h = s.height();
    p.setPen(roundPen(QColor(176, 120, 20), 1));
    p.setBrush(QColor(230, 170, 50));
    // The back of the folder with its tab. It is drawn first because the front flap covers most of
    // it, leaving the strip between 0.30 and 0.40 of the height in view.
    QPainterPath back;
    back.moveTo(w * 0.08, h * 0.20);
    back.lineTo(w * 0.38, h * 0.20);
    back.lineTo(w * 0.46, h * 0.30);
    back.lineTo(w * 0.92, h * 0.30);
    back.lineTo(w * 0.92, h * 0.82);
    back.lineTo(w * 0.08, h * 0.82);
    back.closeSubpath();
    p.drawPath(back);
    QLinearGradient front(0, h * 0.38, 0, h * 0.82);
    front.setColorAt(0, QColor(255, 214, 110));
    front.setColorAt(1, QColor(240, 180, 60));
    p.setBrush(front);
    // The flap shares the bottom line of the back, but its top edge is shifted to the right, which
    // makes the folder look open.
    QPainterPath flap;
    flap.moveTo(w * 0.16, h * 0.40);
    flap.lineTo(w * 0.96, h * 0.40);
    flap.lineTo(w * 0.88, h * 0.82);
    flap.lineTo(w * 0.08, h * 0.82);
    flap.closeSubpath();
    p.drawPath(flap);
}

// ---- the logo -----------------------------------------------------------------------------------

// A dark tile with a "V" whose right arm turns into a sound wave.
void drawLogo(QPainter &p, const QSizeF &s)
{
    const qreal w = s.width();
    const qreal h = s.height();
    // Corner radius and line widths follow the size, so the tile keeps its proportions from the
    // 128 pixel picture down to the 16 pixel icon.
    const qreal radius = w * 0.18;
    QLinearGradient tile(0, 0, w, h);
    tile.setColorAt(0, QColor(30, 60, 110));
    tile.setColorAt(1, QColor(14, 22, 44));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0, 0, w, h), radius, radius);

    QPainterPath vee;
    vee.moveTo(w * 0.20, h * 0.24);
    vee.lineTo(w * 0.46, h * 0.78);
    vee.lineTo(w * 0.58, h * 0.52);
    // The lower limit keeps the stroke visible in tiny pictures. At 16 pixels the width is still
    // 1.76; the limit takes over only below about 14.
    p.setPen(roundPen(kAccent, qMax(1.5, w * 0.11)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(vee);

    QPainterPath wave;
    // Starts at the very point where the "V" ends and is painted after it, so the orange round cap
    // covers the joint.
    wave.moveTo(w * 0.58, h * 0.52);
    wave.cubicTo(w * 0.64, h * 0.40, w * 0.68, h * 0.22, w * 0.74, h * 0.30);
    wave.cubicTo(w * 0.78, h * 0.36, w * 0.80, h * 0.24, w * 0.84, h * 0.22);
    p.setPen(roundPen(kOrange, qMax(1.2, w * 0.08)));
    p.drawPath(wave);
}

// The icon of the amplifier itself: a box with two rows of terminals and a power light.
void drawAmplifier(QPainter &p, const QSizeF &s)
{
    const qreal w = s.width();
    const qreal h = s.height();
    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0, QColor(90, 96, 110));
    body.setColorAt(1, QColor(40, 44, 52));
    // The outline is 2 pixels at a size of 48; at 16 it would be 0.67, so the limit of 1 applies.
    p.setPen(roundPen(QColor(20, 22, 26), qMax(1.0, w / 24)));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(w * 0.06, h * 0.22, w * 0.88, h * 0.56), w * 0.08, w * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(kText);
    for (int i = 0; i < 4; ++i) {
        // The four columns stand at 0.18, 0.32, 0.46 and 0.60 of the width, which leaves the right
        // side free for the power light at 0.80.
        const qreal x = w * (0.18 + i * 0.14);
        p.drawEllipse(QPointF(x, h * 0.40), w * 0.04, w * 0.04);
        p.drawEllipse(QPointF(x, h * 0.60), w * 0.04, w * 0.04);
    }
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(w * 0.80, h * 0.50), w * 0.06, w * 0.06);
}

// ---- pictures that nothing shows ----------------------------------------------------------------

void drawEqBars(QPainter &p, const QSizeF &s, bool bypassed)
{
    const qreal w = s.width();
    const qreal h = s.height();
    p.setPen(roundPen(QColor(110, 118, 130), 1));
    p.setBrush(kPanel);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    // The bypassed picture is a flat line on the same panel, and the bars are skipped.
    if (bypassed) {
        p.setPen(roundPen(kOrange, 2));
        p.drawLine(QPointF(w * 0.12, h / 2), QPointF(w * 0.88, h / 2));
        return;
    }
    const qreal heights[] = {0.35, 0.6, 0.8, 0.5, 0.65, 0.4, 0.55};
    // Must match the number of entries in heights, since the loop indexes that array with it.
    const int n = 7;
    const qreal step = w * 0.76 / n;
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    for (int i = 0; i < n; ++i) {
        const qreal bh = (h - 8) * heights[i];
        // One pixel is left out on each side of a bar, which makes a gap of two between
        // neighbours.
        p.drawRect(QRectF(w * 0.12 + i * step + 1, h - 4 - bh, step - 2, bh));
    }
}

void drawEqLogo(QPainter &p, const QSizeF &s)
{
    const qreal w = s.width();
    const qreal h = s.height();
    p.setPen(Qt::NoPen);
    p.setBrush(kPanel);
    p.drawRoundedRect(QRectF(0, 0, w, h), 5, 5);
    p.setPen(roundPen(QColor(90, 98, 110), 1));
    for (int i = 1; i < 4; ++i)
        p.drawLine(QPointF(w * i / 4.0, 3), QPointF(w * i / 4.0, h - 3));
    // The curve rises to a hump, falls to a dip and returns to the middle; small y values are at
    // the top. It starts and ends 3 pixels inside the tile, so the round caps are not cut off.
    QPainterPath curve;
    curve.moveTo(3, h * 0.55);
    curve.cubicTo(w * 0.25, h * 0.55, w * 0.28, h * 0.15, w * 0.40, h * 0.20);
    curve.cubicTo(w * 0.52, h * 0.25, w * 0.55, h * 0.85, w * 0.68, h * 0.80);
    curve.cubicTo(w * 0.80, h * 0.75, w * 0.85, h * 0.45, w - 3, h * 0.45);
    p.setPen(roundPen(kAccent, 2));
    p.drawPath(curve);
}

void drawUsb(QPainter &p, const QSizeF &s)
{
    const qreal w = s.width();
    const qreal h = s.height();
    p.setPen(roundPen(kAccent, 2.2));
    p.setBrush(Qt::NoBrush);
    // The stem and its two branches come first, and the filled arrow, disc, dot and square are
    // painted afterwards so that they cover the line ends.
    p.drawLine(QPointF(w * 0.5, h * 0.16), QPointF(w * 0.5, h * 0.80));
    p.drawLine(QPointF(w * 0.5, h * 0.62), QPointF(w * 0.28, h * 0.46));
    p.drawLine(QPointF(w * 0.28, h * 0.46), QPointF(w * 0.28, h * 0.36));
    p.drawLine(QPointF(w * 0.5, h * 0.54), QPointF(w * 0.72, h * 0.40));
    p.drawLine(QPointF(w * 0.72, h * 0.40), QPointF(w * 0.72, h * 0.32));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    QPainterPath arrow;
    arrow.moveTo(w * 0.5, h * 0.08);
    arrow.lineTo(w * 0.42, h * 0.20);
    arrow.lineTo(w * 0.58, h * 0.20);
    arrow.closeSubpath();
    p.drawPath(arrow);
    p.drawEllipse(QPointF(w * 0.5, h * 0.84), w * 0.08, w * 0.08);
    p.drawEllipse(QPointF(w * 0.28, h * 0.33), w * 0.05, w * 0.05);
    // Both sides use the width, so the shape stays square even if the picture is not. Its middle
    // is at 0.72, on the right branch.
    p.drawRect(QRectF(w * 0.67, h * 0.24, w * 0.10, w * 0.10));
}

// Draws three arcs around a dot near the bottom. The colour sets the state, and struck adds a red
// line across, so the connected, grey and crossed-out pictures share this code.
void drawWifi(QPainter &p, const QSizeF &s, const QColor &colour, bool struck)
{
    const qreal w = s.width();
    const qreal h = s.height();
    const QPointF base(w / 2, h * 0.80);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(colour, qMax(1.6, w / 14)));
    for (qreal r : {0.22, 0.40, 0.58}) {
        const qreal rr = w * r;
        // drawArc takes the full ellipse's rectangle, here centred on the dot. Starting at 45 and
        // spanning 90 degrees keeps the top quarter. At 30 pixels the largest radius is 17.4, yet
        // the arc spreads only about 12.3 to either side and so fits.
        p.drawArc(QRectF(base.x() - rr, base.y() - rr, 2 * rr, 2 * rr), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(base, w * 0.06, w * 0.06);
    if (struck) {
        p.setPen(roundPen(kRed, qMax(1.8, w / 12)));
        p.drawLine(QPointF(w * 0.18, h * 0.14), QPointF(w * 0.82, h * 0.86));
    }
}

void drawToggle(QPainter &p, const QSizeF &s, bool on)
{
    const qreal w = s.width();
    const qreal h = s.height();
    const QRectF track(1, 1, w - 2, h - 2);
    p.setPen(roundPen(on ? kAccent.darker(120) : QColor(100, 106, 116), 1));
    p.setBrush(on ? kAccent : QColor(70, 76, 86));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob is 2 pixels smaller in radius than the track's rounded end, which leaves an even
    // border around it.
    const qreal r = track.height() / 2 - 2;
    // For a picture of 48 x 24 the track runs from 1 to 47 and r is 9, so the knob's centre is at
    // x = 36 when on and x = 12 when off.
    const QPointF knob(on ? track.right() - r - 2 : track.left() + r + 2, track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(knob, r, r);
}

// Draws only the sign, a green tick or a red cross, on a transparent background.
void drawMark(QPainter &p, const QSizeF &s, bool good)
{
    const QRectF r(0, 0, s.width(), s.height());
    p.setBrush(Qt::NoBrush);
    if (good) {
        p.setPen(roundPen(kGreen, 2.5));
        p.drawPath(tick(r));
    } else {
        p.setPen(roundPen(kRed, 2.5));
        p.drawLine(QPointF(r.width() * 0.25, r.height() * 0.25),
                   QPointF(r.width() * 0.75, r.height() * 0.75));
        p.drawLine(QPointF(r.width() * 0.75, r.height() * 0.25),
                   QPointF(r.width() * 0.25, r.height() * 0.75));
    }
}

void drawDownArrow(QPainter &p, const QSizeF &s)
{
    QPainterPath arrow;
    arrow.moveTo(s.width() * 0.15, s.height() * 0.25);
    arrow.lineTo(s.width() * 0.85, s.height() * 0.25);
    arrow.lineTo(s.width() * 0.5, s.height() * 0.80);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kText);
    p.drawPath(arrow);
}

void drawLine(QPainter &p, const QSizeF &s)
{
    QLinearGradient g(0, 0, s.width(), 0);
    // Both ends have the accent's own colour at zero alpha, so the line fades out evenly instead
    // of passing through a darker tone.
    g.setColorAt(0, QColor(0, 183, 238, 0));
    g.setColorAt(0.5, kAccent);
    g.setColorAt(1, QColor(0, 183, 238, 0));
    p.fillRect(QRectF(0, 0, s.width(), s.height()), g);
}

} // namespace

// Returns 2 for a wrong number of arguments, 1 when the folder or a picture could not be written,
// and 0 otherwise. Existing pictures of the same names are overwritten.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath creates missing parent folders as well; a folder that already exists is used as it
    // is.
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    // One picture to produce: its file name, its size in pixels and the function that paints it.
    struct Png
    {
        const char *name;
        int w;
        int h;
        Painter draw;
    };
    using S = const QSizeF &;
    // A function that needs just the painter and the size is entered directly; the others are
    // wrapped in a lambda that fixes their extra arguments. The numbers in the names follow no
    // common rule: mute1 is the sounding state, while phase1 is the inverted one.
    const std::vector<Png> pngs = {
        {"CAR.png", 240, 440, drawCar},
        {"sound.png", 30, 30,
         [](QPainter &p, S s) {
             drawSpeaker(p, s, QColor(170, 176, 186), QColor(92, 98, 110), false);
         }},
        {"sound_fous.png", 30, 30,
         [](QPainter &p, S s) { drawSpeaker(p, s, kOrange, QColor(120, 104, 92), true); }},
        {"mute1.png", 30, 30, [](QPainter &p, S s) { drawMute(p, s, false); }},
        {"mute2.png", 30, 30, [](QPainter &p, S s) { drawMute(p, s, true); }},
        {"phase1.png", 30, 30, [](QPainter &p, S s) { drawPhase(p, s, true); }},
        {"phase2.png", 30, 30, [](QPainter &p, S s) { drawPhase(p, s, false); }},
        {"select.png", 20, 20, [](QPainter &p, S s) { drawCheck(p, s, true); }},
        {"unselect.png", 20, 20, [](QPainter &p, S s) { drawCheck(p, s, false); }},
        {"Route_Select.png", 41, 41, [](QPainter &p, S s) { drawRouteCell(p, s, Cell::Selected); }},
        {"Route_Unselect.png", 41, 41,
         [](QPainter &p, S s) { drawRouteCell(p, s, Cell::Unselected); }},
        {"Route_Hover.png", 41, 41, [](QPainter &p, S s) { drawRouteCell(p, s, Cell::Hover); }},
        {"Min.png", 20, 20,
         [](QPainter &p, S s) { drawWindowButton(p, s, WinButton::Min, false); }},
        {"Min_hover.png", 20, 20,
         [](QPainter &p, S s) { drawWindowButton(p, s, WinButton::Min, true); }},
        {"Max.png", 20, 20,
         [](QPainter &p, S s) { drawWindowButton(p, s, WinButton::Max, false); }},
        {"Max_hover.png", 20, 20,
         [](QPainter &p, S s) { drawWindowButton(p, s, WinButton::Max, true); }},
        {"close.png", 20, 20,
         [](QPainter &p, S s) { drawWindowButton(p, s, WinButton::Close, false); }},
        {"close_hover.png", 20, 20,
         [](QPainter &p, S s) { drawWindowButton(p, s, WinButton::Close, true); }},
        {"error1.png", 41, 41, [](QPainter &p, S s) { drawBadge(p, s, kRed, false); }},
        {"devices1.png", 41, 41,
         [](QPainter &p, S s) { drawBadge(p, s, QColor(30, 120, 220), true); }},
        {"devices2.png", 41, 41, drawUsb},
        {"devices3.png", 41, 41, [](QPainter &p, S s) { drawWifi(p, s, kAccent, false); }},
        {"devices4.png", 41, 41, drawAmplifier},
        {"file.png", 25, 25, drawFolder},
        {"logo.png", 128, 128, drawLogo},
        {"EQPass1.png", 48, 24, [](QPainter &p, S s) { drawEqBars(p, s, false); }},
        {"EQPass2.png", 48, 24, [](QPainter &p, S s) { drawEqBars(p, s, true); }},
        {"EqLogo.png", 64, 32, drawEqLogo},
        {"down.png", 12, 12, drawDownArrow},
        {"line.png", 200, 2, drawLine},
        {"true.png", 20, 20, [](QPainter &p, S s) { drawMark(p, s, true); }},
        {"false.png", 20, 20, [](QPainter &p, S s) { drawMark(p, s, false); }},
        {"on.png", 48, 24, [](QPainter &p, S s) { drawToggle(p, s, true); }},
        {"off.png", 48, 24, [](QPainter &p, S s) { drawToggle(p, s, false); }},
        {"wifion.png", 30, 30, [](QPainter &p, S s) { drawWifi(p, s, kAccent, false); }},
        {"wifioff.png", 30, 30,
         [](QPainter &p, S s) { drawWifi(p, s, QColor(130, 136, 146), false); }},
        {"wifi_off.png", 30, 30,
         [](QPainter &p, S s) { drawWifi(p, s, QColor(130, 136, 146), true); }},
    };

    bool ok = true;
    // savePng stands to the left of &&, so it runs even after an earlier failure. Turned round,
    // the first failure would skip the remaining pictures. Once false, ok stays false.
    for (const Png &png : pngs)
        ok = savePng(out, png.name, render(png.w, png.h, png.draw)) && ok;
    // Largest first: Qt readers take the first image of an icon file.
    ok = saveIco(out, "logo.ico", {128, 64, 48, 32, 24, 16}, drawLogo) && ok;
    ok = saveIco(out, "K35.ico", {48, 32, 16}, drawAmplifier) && ok;
    // The 2 stands for the two icon files, which are not in the table; adding another icon means
    // raising it.
    std::printf("%zu pictures written to %s\n", pngs.size() + 2, argv[1]);
    return ok ? 0 : 1;
}
