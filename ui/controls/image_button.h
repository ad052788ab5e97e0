#pragma once

/// Push buttons the program draws itself: flat, with a small icon left of the text (or centred when there is no
/// text), lit while the pointer is over them, framed while they have a focus that came from the keyboard.

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QSize>

namespace kestrane::ui {

class ImageButton : public QPushButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ImageButton)

 public:
  explicit ImageButton(const QString& text, QWidget* parent = nullptr);
  ~ImageButton() override = default;

  /// Takes the icon shown while hovered or pressed and the one shown otherwise (may be "": the hover icon then
  /// shows in every state), each read with its size from the file. 0 on success; 1, with no icon kept, when a size
  /// cannot be read.
  int SetIcons(const QString& hoverIconPath, const QString& normalIconPath = QString());

  bool hover() const { return hover_; }
  /// The button has the focus, and it came from the keyboard (Tab, Backtab, a shortcut), not from a click.
  bool keyboardFocus() const { return hasFocus() && keyboardFocus_; }
  /// Where the icon of the current state is drawn, and its size; empty without an icon.
  QRect IconRect() const;

  /// Draws the icon into `place` at the device's pixel ratio; draws nothing, and returns false, when the icon
  /// cannot be had at that size (a pixel ratio far past any screen's, or a pixmap the system cannot make).
  static bool PaintIcon(QPainter& painter, const QIcon& icon, const QRect& place, qreal pixelRatio, QIcon::Mode mode);

 protected:
  virtual void PaintBackground(QPainter& painter, const QRect& rect);
  virtual void PaintBorder(QPainter& painter, const QRect& rect);

  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

  void SetHover(bool hover);

  bool pressed_ = false;
  bool focused_ = false;
  bool disabled_ = false;
  const QColor bkHover_, fgHover_, bkNormal_, fgNormal_, bkFocus_;

 private:
  void TrackPointer(const QPoint& position, Qt::MouseButtons buttons);

  QIcon iconHover_, iconNormal_;
  QSize sizeHover_, sizeNormal_;
  bool hover_ = false;
  bool keyboardFocus_ = false;
};

/// The button of the main window: a black frame round a filled background while hovered or pressed, a dotted one
/// while it has the keyboard's focus, no border.
class FramedImageButton final : public ImageButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FramedImageButton)

 public:
  explicit FramedImageButton(const QString& text, QWidget* parent = nullptr);

 protected:
  void PaintBackground(QPainter& painter, const QRect& rect) override;
  void PaintBorder(QPainter& painter, const QRect& rect) override;
};

}  // namespace kestrane::ui
