#include "ui/controls/image_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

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
};

TEST_F(ImageButtonTest, IconsAreCentredWithoutTextAndLeftOfIt) {
  EXPECT_EQ(button->IconRect(), QRect(3, (26 - 16) / 2, 16, 16));
  EXPECT_EQ(bare->IconRect(), QRect((22 - 16) / 2, (22 - 16) / 2, 16, 16));
  bare->setDown(true);  // held down: one pixel right and down
  EXPECT_EQ(bare->IconRect(), QRect((22 - 16) / 2 + 1, (22 - 16) / 2 + 1, 16, 16));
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
      {"focus loss", [&] { button->setFocus(); edit->setFocus(); }},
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
