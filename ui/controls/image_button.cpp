#include "ui/controls/image_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImageReader>
#include <QPainter>

namespace kestrane::ui {

namespace {

// A disabled icon is drawn this faint: the grey normal icons would otherwise look nearly enabled.
constexpr qreal kDisabledIconOpacity = 0.35;

QSize SizeOfIcon(const QString& path) {
  QImageReader reader(path);
  return reader.size();
}

// The next control that can take the focus after `widget` in its window's tab order.
QWidget* NextTabStop(QWidget* widget) {
  for (QWidget* next = widget->nextInFocusChain(); next != nullptr && next != widget; next = next->nextInFocusChain()) {
    if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisibleTo(widget->window())) return next;
  }
  return nullptr;
}

}  // namespace

// Colours are taken from the palette once, when the button is made.
ImageButton::ImageButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent),
      bkHover_(palette().color(QPalette::Button)),
      fgHover_(palette().color(QPalette::ButtonText)),
      bkNormal_(palette().color(QPalette::Button)),
      fgNormal_(palette().color(QPalette::ButtonText)),
      bkFocus_(palette().color(QPalette::Button)) {
  setFlat(true);
  setMouseTracking(true);
  // A default button keeps QPushButton's keyboard handling in its dialog; it is drawn like any other.
}

int ImageButton::SetIcons(const QString& hoverIconPath, const QString& normalIconPath) {
  iconHover_ = QIcon();
  iconNormal_ = QIcon();
  sizeHover_ = sizeNormal_ = QSize();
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
  painter.fillRect(rect, (hover_ || pressed_) && !disabled_ ? bkHover_ : focused_ ? bkFocus_ : bkNormal_);
}

void ImageButton::PaintBorder(QPainter&, const QRect&) {}

bool ImageButton::PaintIcon(QPainter& painter, const QIcon& icon, const QRect& place, qreal pixelRatio,
                            QIcon::Mode mode) {
  // Past this many device pixels a side the image behind an icon fails to allocate, and drawing from it crashes.
  constexpr qreal kMaxSide = 4096;
  if (!painter.isActive() || place.isEmpty() || !(pixelRatio > 0)) return false;
  if (place.width() * pixelRatio > kMaxSide || place.height() * pixelRatio > kMaxSide) return false;
  const QPixmap pixmap = icon.pixmap(place.size(), pixelRatio, mode);
  if (pixmap.isNull()) return false;
  painter.drawPixmap(place.topLeft(), pixmap);
  return true;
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
    const QIcon& icon = (lit || iconNormal_.isNull()) ? iconHover_ : iconNormal_;
    const QRect place = IconRect();
    if (!text().isEmpty()) caption.setLeft(caption.left() + place.width() + 3);
    if (disabled_) painter.setOpacity(kDisabledIconOpacity);
    PaintIcon(painter, icon, place, devicePixelRatio(), disabled_ ? QIcon::Disabled : QIcon::Normal);
    painter.setOpacity(1.0);
  }
  if (text().isEmpty()) return;

  if (pressed_) caption.translate(1, 1);
  const int flags = Qt::AlignHCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
  const QRect measured = painter.boundingRect(QRect(caption.left(), caption.top(), caption.width(), 0), flags, text());
  const QRect block(caption.left() + (caption.width() - measured.width()) / 2,
                    caption.top() + (caption.height() - measured.height()) / 2, measured.width(), measured.height());
  if (disabled_) {
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(block.translated(1, 1), flags, text());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawText(block, flags, text());
  } else {
    painter.setPen(hover_ || pressed_ ? fgHover_ : fgNormal_);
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
  if ((hover() || pressed_) && !disabled_) {
    painter.fillRect(rect, bkHover_);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(frame);
    return;
  }
  ImageButton::PaintBackground(painter, rect);
  if (keyboardFocus() && !disabled_) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(frame);
  }
}

void FramedImageButton::PaintBorder(QPainter&, const QRect&) {}

}  // namespace kestrane::ui
