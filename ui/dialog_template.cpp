/*
 * Reads dialog layouts and strings as JSON from the Qt resources under :/dialogs and turns a
 * layout into live widgets. LoadDialogTemplate returns plain data still in dialog units;
 * BuildFromTemplate measures the dialog's font, converts places and sizes through DialogUnits, and
 * makes the controls in list order, which also fixes the tab order. The dialog's font must
 * therefore be set before the build. The dialog is passed as parent to each new widget, so Qt
 * deletes them with it.
 */
#include "ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <algorithm>

#include "ui/resources.h"

namespace kestrane::ui {

namespace {

// Takes the array as x, y, width, height; a missing array or element reads as 0.
QRect RectFrom(const QJsonValue& value) {
  const QJsonArray a = value.toArray();
  return QRect(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt());
}

// MulDiv's rounding, which the dialog manager uses.
int Scale(int value, int numerator, int denominator) {
  // Widened first so that the product cannot overflow an int. Half the denominator is added away
  // from zero because the division truncates: 350 / 4 becomes 352 / 4 = 88, and -350 / 4 becomes
  // -88. The denominator must be positive.
  const long long product = static_cast<long long>(value) * numerator;
  return static_cast<int>((product >= 0 ? product + denominator / 2 : product - denominator / 2) / denominator);
}

int failingTemplate = 0;  // read and set on the thread that builds the dialogs

}  // namespace

void FailDialogTemplateLoad(int id) { failingTemplate = id; }

// Gives nullopt only for the number set by FailDialogTemplateLoad or a file that cannot be opened.
// JSON that does not parse reads as an empty object and yields a template with no controls, so a
// caller must still check that the controls it needs exist, as MainDialog::FindControls does.
std::optional<DialogTemplate> LoadDialogTemplate(int id) {
  if (failingTemplate != 0 && id == failingTemplate) return std::nullopt;
  QFile file(QStringLiteral(":/dialogs/%1.json").arg(id));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  DialogTemplate dialogTemplate;
  dialogTemplate.id = root.value("id").toInt();
  dialogTemplate.caption = root.value("caption").toString();
  const QJsonArray size = root.value("size").toArray();
  dialogTemplate.size = QSize(size.at(0).toInt(), size.at(1).toInt());
  for (const QJsonValue& value : root.value("controls").toArray()) {
    const QJsonObject control = value.toObject();
    ControlTemplate entry;
    entry.id = control.value("id").toInt(-1);
    entry.kind = control.value("kind").toString();
    entry.name = control.value("name").toString();
    entry.text = control.value("text").toString();
    entry.rect = RectFrom(control.value("rect"));
    entry.isDefault = control.value("default").toBool();
    entry.accessibleName = control.value("accessibleName").toString();
    entry.accessibleDescription = control.value("accessibleDescription").toString();
    for (const QJsonValue& item : control.value("items").toArray()) entry.items.append(item.toString());
    // Without exactly two elements the limits keep ControlTemplate's defaults, 0 to 99.
    if (const QJsonArray range = control.value("range").toArray(); range.size() == 2) {
      entry.minimum = range.at(0).toInt();
      entry.maximum = range.at(1).toInt();
    }
    dialogTemplate.controls.append(std::move(entry));
  }
  return dialogTemplate;
}

// Opens and parses the whole string file on each call; the keys are the numbers in decimal.
QString LoadResourceString(int id) {
  QFile file(QStringLiteral(":/dialogs/strings.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object().value(QString::number(id)).toString();
}

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Adding half of 52 rounds to the nearest pixel: 390 pixels of letters give 416 / 52 = 8, 389
  // give 7.
  averageCharWidth_ = (letters + 26) / 52;
  fontHeight_ = metrics.height();
}

int DialogUnits::x(int units) const { return Scale(units, averageCharWidth_, 4); }

int DialogUnits::y(int units) const { return Scale(units, fontHeight_, 8); }

// Place and size are rounded separately, so a right edge can differ by a pixel from its own
// conversion: at a character width of 7, x 3 and width 3 give 5 + 5 = 10, while x(6) is 11.
QRect DialogUnits::ToPixels(const QRect& units) const {
  return QRect(x(units.x()), y(units.y()), x(units.width()), y(units.height()));
}

QSize DialogUnits::ToPixels(const QSize& units) const { return QSize(x(units.width()), y(units.height())); }

void BuildFromTemplate(QWidget* dialog, const DialogTemplate& dialogTemplate, const ControlMakers& makers) {
  const DialogUnits units(dialog->font());
  dialog->setWindowTitle(dialogTemplate.caption);
  // MainDialog reads this size back as its templateSize_ and loosens the limit itself when the
  // screen is too small.
  dialog->setFixedSize(units.ToPixels(dialogTemplate.size));
  QWidget* previous = nullptr;
  for (const ControlTemplate& control : dialogTemplate.controls) {
    QWidget* widget = nullptr;
    if (control.kind == "button") {
      QPushButton* button =
          makers.button != nullptr ? makers.button(control.text, dialog) : new QPushButton(control.text, dialog);
      // Push buttons in a QDialog are auto-default unless told otherwise, and the default would
      // then follow the focus instead of staying with the button the template marks.
      button->setAutoDefault(false);
      button->setDefault(control.isDefault);
      widget = button;
    } else if (control.kind == "groupbox") {
      widget = new QGroupBox(control.text, dialog);
      // Keeps the frame out of the tab chain built at the end of the loop.
      widget->setFocusPolicy(Qt::NoFocus);
      // The title sits on the frame's top line, as in the templates, rather than above it.
      widget->setStyleSheet(
          QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 3px; margin-top: 0.5em; }"
                         "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
    } else if (control.kind == "edit") {
      QLineEdit* edit = makers.edit != nullptr ? makers.edit(dialog) : new QLineEdit(dialog);
      edit->setText(control.text);
      widget = edit;
    } else if (control.kind == "label") {
      auto* label = new QLabel(control.text, dialog);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      // Only text with its own line breaks wraps; a one-line label is widened below instead.
      label->setWordWrap(control.text.contains('\n'));
      widget = label;
    } else if (control.kind == "radio") {
      widget = new QRadioButton(control.text, dialog);
    } else if (control.kind == "checkbox") {
      widget = new QCheckBox(control.text, dialog);
    } else if (control.kind == "combo") {
      auto* combo = new QComboBox(dialog);
      combo->addItems(control.items);
      widget = combo;
    } else if (control.kind == "spin") {
      auto* spin = new QSpinBox(dialog);
      spin->setRange(control.minimum, control.maximum);
      widget = spin;
    } else if (control.kind == "progress") {
      auto* bar = new QProgressBar(dialog);
      bar->setTextVisible(false);
      widget = bar;
    } else if (control.kind == "list") {
      widget = makers.list != nullptr ? makers.list(dialog) : new QTreeWidget(dialog);
    } else if (control.kind == "icon") {
      auto* label = new QLabel(dialog);
      label->setPixmap(ApplicationIcon().pixmap(32, 32));
      widget = label;
    } else {
      // An unknown kind makes no widget and leaves the tab chain as it was.
      continue;
    }
    // MainDialog looks its controls up by this name, so renaming one in the template breaks that
    // lookup.
    widget->setObjectName(control.name);
    widget->setAccessibleName(control.accessibleName);
    widget->setAccessibleDescription(control.accessibleDescription);
    QRect rect = units.ToPixels(control.rect);
    // The pixmap is requested at 32 by 32 whatever the font, so only the icon's position scales.
    if (control.kind == "icon") rect.setSize(QSize(32, 32));
    // The templates were laid out for a narrower font than most desktops use: a one-line label grows to show its
    // whole text rather than cut it.
    if (control.kind == "label" && !control.text.contains('\n'))
      rect.setWidth(std::max(rect.width(), widget->fontMetrics().horizontalAdvance(control.text) + 1));
    widget->setGeometry(rect);
    // Each focusable widget is linked to the last focusable one before it; labels and frames are
    // passed over without breaking the chain.
    if (widget->focusPolicy() != Qt::NoFocus) {
      if (previous != nullptr) QWidget::setTabOrder(previous, widget);
      previous = widget;
    }
  }
}

}  // namespace kestrane::ui
