#pragma once

/// Dialog templates kept as data: each control's id, kind, text and place in dialog units, in tab order.

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QFont;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace kestrane::ui {

struct ControlTemplate {
  int id = -1;
  QString kind;  ///< button, groupbox, edit, label, radio, checkbox, combo, spin, list, progress, icon
  QString name;  ///< the widget's object name
  QString text;
  QRect rect;  ///< dialog units
  bool isDefault = false;
  QStringList items;  ///< combo: its choices, in order
  int minimum = 0;    ///< spin: the range of its value
  int maximum = 99;
  QString accessibleName;  ///< what a screen reader calls the control, where its text does not tell it apart
  QString accessibleDescription;
};

struct DialogTemplate {
  int id = 0;
  QString caption;
  QSize size;  ///< dialog units
  QList<ControlTemplate> controls;
};

/// The template with this resource number, from the program's resources.
std::optional<DialogTemplate> LoadDialogTemplate(int id);

/// For tests: LoadDialogTemplate finds no template with this number from now on, as if the resource were missing;
/// 0 for none.
void FailDialogTemplateLoad(int id);

/// A string resource; "" when there is none.
QString LoadResourceString(int id);

/// Dialog units to pixels as the Windows dialog manager converts them: a horizontal unit is a quarter of the font's
/// average character width, a vertical unit an eighth of its height.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int x(int units) const;
  int y(int units) const;
  QRect ToPixels(const QRect& units) const;
  QSize ToPixels(const QSize& units) const;
  int averageCharWidth() const { return averageCharWidth_; }
  int fontHeight() const { return fontHeight_; }

 private:
  int averageCharWidth_;
  int fontHeight_;
};

/// Makes the controls whose class the dialog chooses; null members leave Qt's own widgets.
struct ControlMakers {
  QWidget* (*list)(QWidget* parent) = nullptr;
  QPushButton* (*button)(const QString& text, QWidget* parent) = nullptr;
  QLineEdit* (*edit)(QWidget* parent) = nullptr;
};

/// Creates the template's controls in `dialog` (or a page widget), placed, named and in tab order, and sizes it
/// fixed.
void BuildFromTemplate(QWidget* dialog, const DialogTemplate& dialogTemplate, const ControlMakers& makers = {});

}  // namespace kestrane::ui
