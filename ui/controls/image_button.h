#pragma once

/// Push buttons the program draws itself: flat, with a small icon left of the text (or centred when there is no
/// text), lit while the pointer is over them, framed while they have a focus that came from the keyboard.

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QSize>

namespace kestrane::ui {

/// How an icon is coloured where it is drawn: as its file draws it; in the palette's button text colour (a
/// monochrome glyph, drawn for no colour scheme in particular); or in its file's one colour, made lighter or darker
/// where that colour would not stand out from the button's background.
enum class IconInk { Own, Text, Readable };

class ImageButton : public QPushButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ImageButton)

 public:
  explicit ImageButton(const QString& text, QWidget* parent = nullptr);
  ~ImageButton() override = default;

  /// Takes the icon shown while hovered or pressed and the one shown otherwise (may be "": the hover icon then
  /// shows in every state), each read with its size from the file, and how each is coloured. 0 on success; 1, with
  /// no icon kept, when a size cannot be read.
  int SetIcons(const QString& hoverIconPath, const QString& normalIconPath = QString(), IconInk hoverInk = IconInk::Own,
               IconInk normalInk = IconInk::Own);

  bool hover() const { return hover_; }
  /// The button has the focus, and it came from the keyboard (Tab, Backtab, a shortcut), not from a click.
  bool keyboardFocus() const { return hasFocus() && keyboardFocus_; }
  /// Where the icon of the current state is drawn, and its size; empty without an icon.
  QRect IconRect() const;

  /// Draws the icon into `place` at the device's pixel ratio, filled with `ink` when it is valid (a glyph drawn in
  /// one colour); past kMaxIconPixels a side the icon is made at that size and scaled up. Draws nothing, and
  /// returns false, when there is nothing to draw or no pixmap can be had.
  static bool PaintIcon(QPainter& painter, const QIcon& icon, const QRect& place, qreal pixelRatio, QIcon::Mode mode,
                        const QColor& ink = QColor());
  /// The most device pixels a side an icon is made with: an image far larger fails to allocate, or overflows the
  /// painter's arithmetic, at scale factors past any screen's.
  static constexpr int kMaxIconPixels = 512;
  /// `colour` as it is drawn on `background`: unchanged when it stands out at 3:1 (the contrast asked of
  /// non-text marks), else lighter on a dark background or darker on a light one until it does, its hue kept.
  static QColor ReadableOn(const QColor& colour, const QColor& background);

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

 private:
  void TrackPointer(const QPoint& position, Qt::MouseButtons buttons);

  /// The colour to fill the icon of the current state with; invalid for the file's own colours.
  QColor InkOf(IconInk ink, const QColor& ownColour) const;

  QIcon iconHover_, iconNormal_;
  QSize sizeHover_, sizeNormal_;
  IconInk inkHover_ = IconInk::Own, inkNormal_ = IconInk::Own;
  QColor colourHover_, colourNormal_;  ///< the files' colour, for IconInk::Readable
  bool hover_ = false;
  bool keyboardFocus_ = false;
};

/// The button of the main window: a frame in the button text's colour round a filled background while hovered or
/// pressed, a dotted one while it has the keyboard's focus, no border.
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
