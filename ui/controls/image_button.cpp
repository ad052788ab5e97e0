#include "ui/controls/image_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrane::ui {

namespace {

// A disabled icon is drawn this faint: the grey normal icons would otherwise look nearly enabled.
constexpr qreal kDisabledIconOpacity = 0.35;

QSize SizeOfIcon(const QString& path) {
  QImageReader reader(path);
  return reader.size();
}

// The mean colour of the icon's solid pixels: the one colour of a glyph drawn in one colour.
QColor ColourOfIcon(const QString& path) {
  const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
  double red = 0, green = 0, blue = 0;
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) < 0xC0) continue;
      red += qRed(pixel);
      green += qGreen(pixel);
      blue += qBlue(pixel);
      ++count;
    }
  if (count == 0) return {};
  return QColor(static_cast<int>(red / count), static_cast<int>(green / count), static_cast<int>(blue / count));
}

// WCAG's relative luminance and contrast ratio.
double Luminance(const QColor& colour) {
  auto channel = [](double value) { return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The next control that can take the focus after `widget` in its window's tab order.
QWidget* NextTabStop(QWidget* widget) {
  for (QWidget* next = widget->nextInFocusChain(); next != nullptr && next != widget; next = next->nextInFocusChain()) {
    if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisibleTo(widget->window())) return next;
  }
  return nullptr;
}

}  // namespace

// Colours are read from the palette as the button is painted, so that a change of colour scheme reaches it.
ImageButton::ImageButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setFlat(true);
  setMouseTracking(true);
  // A default button keeps QPushButton's keyboard handling in its dialog; it is drawn like any other.
}

int ImageButton::SetIcons(const QString& hoverIconPath, const QString& normalIconPath, IconInk hoverInk,
                          IconInk normalInk) {
  iconHover_ = QIcon();
  iconNormal_ = QIcon();
  sizeHover_ = sizeNormal_ = QSize();
  inkHover_ = hoverInk;
  inkNormal_ = normalInk;
  colourHover_ = hoverInk == IconInk::Readable ? ColourOfIcon(hoverIconPath) : QColor();
  colourNormal_ = normalInk == IconInk::Readable ? ColourOfIcon(normalIconPath) : QColor();
  const QSize hoverSize = SizeOfIcon(hoverIconPath);
  const QSize normalSize = normalIconPath.isEmpty() ? QSize() : SizeOfIcon(normalIconPath);
  if (!hoverSize.isValid() || hoverSize.isEmpty() ||
      (!normalIconPath.isEmpty() && (!normalSize.isValid() || normalSize.isEmpty()))) {
    update();
    return 1;
  }
  iconHover_ = QIcon(hoverIconPath);
  sizeHover_ = hoverSize;
  if (!normalIconPath.isEmpty()) {
    iconNormal_ = QIcon(normalIconPath);
    sizeNormal_ = normalSize;
  }
  update();
  return 0;
}

QRect ImageButton::IconRect() const {
  const bool lit = isDown() || hover_;
  const QSize size = (lit || iconNormal_.isNull()) ? sizeHover_ : sizeNormal_;
  if (iconHover_.isNull()) return {};
  const QRect r = rect();
  const int left = text().isEmpty() ? r.left() + (r.width() - size.width()) / 2 : r.left() + 3;
  const int top = r.top() + (r.height() - size.height()) / 2;
  const int offset = isDown() ? 1 : 0;
  return QRect(QPoint(left + offset, top + offset), size);
}

void ImageButton::PaintBackground(QPainter& painter, const QRect& rect) {
  painter.fillRect(rect, palette().color(QPalette::Button));
}

void ImageButton::PaintBorder(QPainter&, const QRect&) {}

bool ImageButton::PaintIcon(QPainter& painter, const QIcon& icon, const QRect& place, qreal pixelRatio,
                            QIcon::Mode mode, const QColor& ink) {
  if (!painter.isActive() || place.isEmpty() || !(pixelRatio > 0) || icon.isNull()) return false;
  const qreal ratio =
      std::min(pixelRatio, kMaxIconPixels / static_cast<qreal>(std::max(place.width(), place.height())));
  const QPixmap pixmap = icon.pixmap(place.size(), ratio, mode);
  if (pixmap.isNull()) return false;
  // The icon goes in with a transparent pixel round it, filled as a pattern rather than blitted: Qt's image blit
  // computes its offsets in the target in 32 bits, which overflow in a window of some thousands of device pixels a
  // side at a huge scale factor, and the margin keeps the pattern's next tile out of the icon's place.
  QImage glyph(pixmap.width() + 2, pixmap.height() + 2, QImage::Format_ARGB32_Premultiplied);
  glyph.fill(Qt::transparent);
  QImage source = pixmap.toImage();
  source.setDevicePixelRatio(1);  // copied pixel for pixel
  QPainter draw(&glyph);
  draw.drawImage(1, 1, source);
  if (ink.isValid()) {
    draw.setCompositionMode(QPainter::CompositionMode_SourceIn);
    draw.fillRect(glyph.rect(), ink);
  }
  draw.end();
  // The pattern is scaled by its image's pixel ratio as the painter fills with it.
  const qreal drawnRatio = pixmap.devicePixelRatio();
  glyph.setDevicePixelRatio(drawnRatio);
  QBrush pattern(glyph);
  pattern.setTransform(QTransform::fromTranslate(place.left() - 1 / drawnRatio, place.top() - 1 / drawnRatio));
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(place, pattern);
  painter.restore();
  return true;
}

QColor ImageButton::ReadableOn(const QColor& colour, const QColor& background) {
  constexpr double kLeast = 3.0;
  if (!colour.isValid() || Contrast(colour, background) >= kLeast) return colour;
  const bool lighten = Luminance(background) < 0.18;  // a dark background: the glyph grows lighter
  float hue = 0, saturation = 0, lightness = 0, alpha = 1;
  colour.getHslF(&hue, &saturation, &lightness, &alpha);
  QColor best = colour;
  for (int step = 1; step <= 50; ++step) {
    const float l = lighten ? std::min(1.0f, lightness + step * 0.02f) : std::max(0.0f, lightness - step * 0.02f);
    best = QColor::fromHslF(hue, saturation, l, alpha);
    if (Contrast(best, background) >= kLeast) break;
  }
  return best;
}

QColor ImageButton::InkOf(IconInk ink, const QColor& ownColour) const {
  switch (ink) {
    case IconInk::Own:
      return {};
    case IconInk::Text:
      return palette().color(disabled_ ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
    case IconInk::Readable: {
      if (disabled_ || !ownColour.isValid()) return {};
      const QColor readable = ReadableOn(ownColour, palette().color(QPalette::Button));
      return readable == ownColour ? QColor() : readable;
    }
  }
  return {};
}

void ImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  pressed_ = isDown();
  focused_ = hasFocus();
  disabled_ = !isEnabled();
  const QRect r = rect();
  PaintBackground(painter, r);
  if (pressed_ || hover_) PaintBorder(painter, r);

  QRect caption = r;
  if (!iconHover_.isNull()) {
    const bool lit = pressed_ || hover_;
    const bool hoverIcon = lit || iconNormal_.isNull();
    const QIcon& icon = hoverIcon ? iconHover_ : iconNormal_;
    const QColor ink = hoverIcon ? InkOf(inkHover_, colourHover_) : InkOf(inkNormal_, colourNormal_);
    const QRect place = IconRect();
    if (!text().isEmpty()) caption.setLeft(caption.left() + place.width() + 3);
    // A glyph in the palette's colours is greyed by the palette's disabled colour; one in its own colours is faded.
    if (disabled_ && !ink.isValid()) painter.setOpacity(kDisabledIconOpacity);
    PaintIcon(painter, icon, place, devicePixelRatio(), disabled_ ? QIcon::Disabled : QIcon::Normal, ink);
    painter.setOpacity(1.0);
  }
  if (text().isEmpty()) return;

  if (pressed_) caption.translate(1, 1);
  const int flags = Qt::AlignHCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
  const QRect measured = painter.boundingRect(QRect(caption.left(), caption.top(), caption.width(), 0), flags, text());
  const QRect block(caption.left() + (caption.width() - measured.width()) / 2,
                    caption.top() + (caption.height() - measured.height()) / 2, measured.width(), measured.height());
  if (disabled_) {
    // Engraved on a light scheme; on a dark one the light edge would make it read as enabled, and the palette's
    // disabled colour alone tells it.
    const QColor background = palette().color(QPalette::Button);
    if (palette().color(QPalette::Light).lightness() > background.lightness() && background.lightness() >= 128) {
      painter.setPen(palette().color(QPalette::Light));
      painter.drawText(block.translated(1, 1), flags, text());
      painter.setPen(palette().color(QPalette::Dark));
    } else {
      painter.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
    }
    painter.drawText(block, flags, text());
  } else {
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(block, flags, text());
  }
}

void ImageButton::TrackPointer(const QPoint& position, Qt::MouseButtons buttons) {
  if ((buttons & Qt::LeftButton) && !hover_) return;  // arrived with the button held: no light
  const bool over = rect().contains(position) && QApplication::activeWindow() != nullptr && isEnabled();
  SetHover(over);
}

void ImageButton::mouseMoveEvent(QMouseEvent* event) {
  QPushButton::mouseMoveEvent(event);
  TrackPointer(event->position().toPoint(), event->buttons());
}

void ImageButton::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  TrackPointer(event->position().toPoint(), QApplication::mouseButtons());
}

void ImageButton::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  SetHover(false);
}

void ImageButton::focusInEvent(QFocusEvent* event) {
  QPushButton::focusInEvent(event);
  switch (event->reason()) {
    case Qt::MouseFocusReason:
      keyboardFocus_ = false;
      break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
      break;  // back from another window or a menu: the focus is where it was, and as visible
    default:
      // Qt marks the window once Tab, an arrow key or a shortcut has moved the focus in it; a dialog that gives its
      // first focus as if by Tab does not mark it, and a focus the program hands on in a keyboard session shows.
      keyboardFocus_ = window()->testAttribute(Qt::WA_KeyboardFocusChange);
      break;
  }
  update();
}

void ImageButton::mousePressEvent(QMouseEvent* event) {
  keyboardFocus_ = false;  // a click shows no focus frame, also on a button the keyboard had reached
  QPushButton::mousePressEvent(event);
  update();
}

void ImageButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) keyboardFocus_ = false;
  SetHover(false);
}

void ImageButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) SetHover(false);
  if (event->type() == QEvent::PaletteChange) update();  // the icons' ink comes from the palette
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    // A disabled button hands the focus on, whether or not it had it.
    if (QWidget* next = NextTabStop(this))
      next->setFocus(Qt::OtherFocusReason);
    else if (parentWidget() != nullptr)
      parentWidget()->setFocus(Qt::OtherFocusReason);
    SetHover(false);
  }
}

void ImageButton::SetHover(bool hover) {
  if (hover && !isEnabled()) return;
  if (hover_ == hover) return;
  hover_ = hover;
  update();
}

FramedImageButton::FramedImageButton(const QString& text, QWidget* parent) : ImageButton(text, parent) {}

void FramedImageButton::PaintBackground(QPainter& painter, const QRect& rect) {
  const QRect frame = rect.adjusted(0, 0, -1, -1);
  const QColor frameColour = palette().color(QPalette::ButtonText);
  if ((hover() || pressed_) && !disabled_) {
    painter.fillRect(rect, palette().color(QPalette::Button));
    painter.setPen(QPen(frameColour, 1));
    painter.drawRect(frame);
    return;
  }
  ImageButton::PaintBackground(painter, rect);
  if (keyboardFocus() && !disabled_) {
    painter.setPen(QPen(frameColour, 1, Qt::DotLine));
    painter.drawRect(frame);
  }
}

void FramedImageButton::PaintBorder(QPainter&, const QRect&) {}

}  // namespace kestrane::ui
