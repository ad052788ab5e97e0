#include "ui/controls/image_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "ui/resources.h"

namespace kestrane::ui {
namespace {

// A window with a framed button (and an edit to take the focus), shown and active on the offscreen platform.
class ImageButtonTest : public ::testing::Test {
 protected:
  QDialog window;
  QLineEdit* edit = new QLineEdit(&window);
  FramedImageButton* button = new FramedImageButton("Merge", &window);
  FramedImageButton* bare = new FramedImageButton("", &window);

  void SetUp() override {
    button->setGeometry(10, 10, 80, 26);
    bare->setGeometry(10, 50, 22, 22);
    edit->setGeometry(10, 80, 80, 20);
    ASSERT_EQ(button->SetIcons(IconPath(kIconMergeHover), IconPath(kIconMerge)), 0);
    ASSERT_EQ(bare->SetIcons(IconPath(kIconUpHover), IconPath(kIconUp)), 0);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
  }

  static void Move(QWidget* widget, QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
  }
  static bool FrameDrawn(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(0, 0) == Qt::black && image.pixelColor(image.width() - 1, image.height() - 1) == Qt::black;
  }
  // A frame, solid or dotted, along the top edge: at least a third of that row is black.
  static bool TopEdgeFramed(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    int black = 0;
    for (int x = 0; x < image.width(); ++x) black += image.pixelColor(x, 0) == Qt::black;
    return black * 3 >= image.width();
  }
  // The darkest grey level inside the icon's place; the icons are near black when drawn enabled.
  static int DarkestIconGrey(ImageButton* widget) {
    const QImage image = widget->grab().toImage();
    int darkest = 255;
    const QRect place = widget->IconRect();
    for (int y = place.top(); y <= place.bottom(); ++y)
      for (int x = place.left(); x <= place.right(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
  }
  static void Press(QWidget* widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
  }
};

TEST_F(ImageButtonTest, IconsAreCentredWithoutTextAndLeftOfIt) {
  EXPECT_EQ(button->IconRect(), QRect(3, (26 - 16) / 2, 16, 16));
  EXPECT_EQ(bare->IconRect(), QRect((22 - 16) / 2, (22 - 16) / 2, 16, 16));
  bare->setDown(true);  // held down: one pixel right and down
  EXPECT_EQ(bare->IconRect(), QRect((22 - 16) / 2 + 1, (22 - 16) / 2 + 1, 16, 16));
}

// At a scale factor far past any screen's an icon is made at a size the system can make and scaled into its place,
// rather than left out or crashing the window; without a place, a pixel ratio or an icon nothing is drawn.
TEST_F(ImageButtonTest, AnIconAtAHugePixelRatioIsDrawnFromABoundedPixmap) {
  const QIcon icon(IconPath(kIconMerge));
  const QRect place(4, 4, 16, 16);
  for (qreal ratio : {1.0, 2.0, 40.0, 400.0, 1e9}) {
    SCOPED_TRACE(ratio);
    QImage canvas(64, 64, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    EXPECT_TRUE(ImageButton::PaintIcon(painter, icon, place, ratio, QIcon::Normal));
    painter.end();
    int dark = 0, outside = 0;
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x) {
        const bool inked = qGray(canvas.pixel(x, y)) < 0x80;
        if (place.contains(x, y))
          dark += inked;
        else
          outside += inked;
      }
    EXPECT_GT(dark, 20);
    EXPECT_EQ(outside, 0);
  }
  QImage canvas(64, 64, QImage::Format_ARGB32);
  QPainter painter(&canvas);
  EXPECT_FALSE(ImageButton::PaintIcon(painter, icon, place, 0.0, QIcon::Normal));
  EXPECT_FALSE(ImageButton::PaintIcon(painter, icon, QRect(), 1.0, QIcon::Normal));
  EXPECT_FALSE(ImageButton::PaintIcon(painter, QIcon(), place, 1.0, QIcon::Normal));
}

TEST_F(ImageButtonTest, AColourThatWouldNotStandOutIsLightenedOrDarkenedKeepingItsHue) {
  struct Case {
    QColor colour, background;
    bool kept;
  };
  const Case cases[] = {
      {QColor(0x7b, 0x3f, 0xb0), QColor(0xef, 0xef, 0xef), true},   // purple on light grey
      {QColor(0x7b, 0x3f, 0xb0), QColor(0x35, 0x35, 0x35), false},  // purple on dark grey
      {QColor(0x2f, 0x6f, 0xb3), QColor(0x35, 0x35, 0x35), false},
      {QColor(0xf4, 0xc5, 0x42), QColor(0xff, 0xff, 0xff), false},  // yellow on white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour.name().toStdString() + " on " + c.background.name().toStdString());
    const QColor readable = ImageButton::ReadableOn(c.colour, c.background);
    EXPECT_EQ(readable == c.colour, c.kept);
    auto luminance = [](const QColor& colour) {
      auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
      return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double l = luminance(readable), b = luminance(c.background);
    EXPECT_GE((std::max(l, b) + 0.05) / (std::min(l, b) + 0.05), 3.0);
    if (!c.kept) {
      EXPECT_NEAR(readable.hslHueF(), c.colour.hslHueF(), 0.02);
    }
  }
}

TEST_F(ImageButtonTest, AnIconWhoseSizeCannotBeReadLeavesTheButtonTextOnly) {
  EXPECT_EQ(button->SetIcons(":/icons/no-such-icon.svg", IconPath(kIconMerge)), 1);
  EXPECT_TRUE(button->IconRect().isNull());
  EXPECT_EQ(button->SetIcons(IconPath(kIconMergeHover)), 0);  // the hover icon alone serves every state
  EXPECT_EQ(button->IconRect().size(), QSize(16, 16));
}

TEST_F(ImageButtonTest, TheFrameShowsOnlyWhileHovered) {
  EXPECT_FALSE(FrameDrawn(button));
  Move(button, QPoint(20, 10));
  EXPECT_TRUE(button->hover());
  EXPECT_TRUE(FrameDrawn(button));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_FALSE(button->hover());
  EXPECT_FALSE(FrameDrawn(button));
  button->setDown(true);
  EXPECT_TRUE(FrameDrawn(button));  // pressed draws it too
}

TEST_F(ImageButtonTest, HoverGoesWithFocusLossDeactivationAndDisabling) {
  struct Case {
    const char* what;
    std::function<void()> action;
  };
  const Case cases[] = {
      {"focus loss",
       [&] {
         button->setFocus();
         edit->setFocus();
       }},
      {"deactivation",
       [&] {
         QEvent deactivate(QEvent::ActivationChange);
         QApplication::setActiveWindow(nullptr);
         QApplication::sendEvent(button, &deactivate);
       }},
      {"disabling", [&] { button->setEnabled(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    button->setEnabled(true);
    QApplication::setActiveWindow(&window);
    button->setFocus();
    Move(button, QPoint(20, 10));
    ASSERT_TRUE(button->hover());
    c.action();
    EXPECT_FALSE(button->hover());
  }
}

TEST_F(ImageButtonTest, NoLightWithTheMouseButtonHeldOrTheProgramInactive) {
  Move(button, QPoint(20, 10), Qt::LeftButton);  // pressed elsewhere and dragged onto it
  EXPECT_FALSE(button->hover());
  QApplication::setActiveWindow(nullptr);
  Move(button, QPoint(20, 10));
  EXPECT_FALSE(button->hover());
}

TEST_F(ImageButtonTest, DisablingHandsTheFocusOn) {
  QWidget::setTabOrder(button, bare);
  QWidget::setTabOrder(bare, edit);
  edit->setFocus();
  button->setEnabled(false);  // whether or not it had the focus
  EXPECT_EQ(window.focusWidget(), bare);
}

TEST_F(ImageButtonTest, AFocusFrameShowsWhenTheFocusCameFromTheKeyboard) {
  // A window that opens with a button focused frames nothing: no key has moved the focus yet.
  QDialog opened;
  auto* first = new FramedImageButton("First", &opened);
  first->setGeometry(10, 10, 80, 26);
  new QLineEdit(&opened);
  opened.show();
  QApplication::setActiveWindow(&opened);
  QApplication::processEvents();
  ASSERT_TRUE(first->hasFocus());
  EXPECT_FALSE(first->keyboardFocus());
  EXPECT_FALSE(TopEdgeFramed(first));
  QApplication::setActiveWindow(&window);

  // The Tab key frames the button it reaches; a click on it takes the frame away.
  edit->setFocus();
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(edit, &tab);
  ASSERT_EQ(window.focusWidget(), button);
  EXPECT_TRUE(button->keyboardFocus());
  EXPECT_TRUE(TopEdgeFramed(button));
  Press(button);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_EQ(window.focusWidget(), button);
  EXPECT_FALSE(TopEdgeFramed(button));

  // Once the keyboard moves the focus in this window, every focus but a click's is framed.
  struct Case {
    Qt::FocusReason reason;
    bool framed;
  };
  const Case cases[] = {
      {Qt::BacktabFocusReason, true},
      {Qt::ShortcutFocusReason, true},
      {Qt::OtherFocusReason, true},  // handed on by the program, as after a run
      {Qt::MouseFocusReason, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    edit->setFocus();
    ASSERT_FALSE(TopEdgeFramed(button));
    button->setFocus(c.reason);
    EXPECT_EQ(button->keyboardFocus(), c.framed);
    EXPECT_EQ(TopEdgeFramed(button), c.framed);
    EXPECT_FALSE(button->hover());
  }
}

TEST_F(ImageButtonTest, ADisabledButtonTakesNoFrameAndGreysItsIcon) {
  const int enabledGrey = DarkestIconGrey(button);
  button->setEnabled(false);
  QEnterEvent enter(QPointF(20, 10), button->mapToGlobal(QPointF(20, 10)), button->mapToGlobal(QPointF(20, 10)));
  QApplication::sendEvent(button, &enter);  // Qt tells a disabled widget that the pointer came in
  Move(button, QPoint(20, 10));
  EXPECT_FALSE(button->hover());
  EXPECT_FALSE(FrameDrawn(button));
  EXPECT_FALSE(TopEdgeFramed(button));

  // Clearly greyed: far lighter than the same icon enabled.
  const int disabledGrey = DarkestIconGrey(button);
  EXPECT_LT(enabledGrey, 0x50);
  EXPECT_GT(disabledGrey, 0x90) << "enabled " << enabledGrey;

  button->setEnabled(true);
  Move(button, QPoint(20, 10));
  EXPECT_TRUE(button->hover());
}

TEST(IconResourcesTest, EveryIconReachesTheProgramAt16Pixels) {
  for (int id : IconIds()) {
    SCOPED_TRACE(id);
    QImageReader reader(IconPath(id));
    EXPECT_EQ(reader.size(), QSize(16, 16));
    EXPECT_FALSE(reader.read().isNull());
  }
}

}  // namespace
}  // namespace kestrane::ui
