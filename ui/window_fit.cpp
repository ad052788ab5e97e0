#include "ui/window_fit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QGroupBox>
#include <QList>
#include <QScrollArea>
#include <QWidget>

#include <iterator>

namespace kestrane::ui {

namespace {

// The controls the layout places, by their names in the template.
struct Controls {
  QGroupBox *outputGroup, *modeGroup, *tocGroup;
  QWidget *outputLabel, *outputEdit, *outputBrowse;
  QWidget *tocModeRadio, *filesModeRadio;
  QWidget *tocLabel, *tocEdit, *tocBrowse;
  QWidget *listLabel, *list, *up, *down, *remove, *add;
  QWidget *merge, *options, *about, *exit;
};

bool Find(QWidget& window, Controls& c) {
  bool found = true;
  auto named = [&](const char* name) {
    QWidget* widget = window.findChild<QWidget*>(QLatin1String(name));
    found = found && widget != nullptr;
    return widget;
  };
  auto group = [&](const char* name) {
    auto* box = window.findChild<QGroupBox*>(QLatin1String(name));
    found = found && box != nullptr;
    return box;
  };
  c = {group("outputGroup"),   group("modeGroup"),       group("tocGroup"),
       named("outputLabel"),   named("outputEdit"),      named("outputBrowseButton"),
       named("tocModeRadio"),  named("filesModeRadio"),  named("tocLabel"),
       named("tocEdit"),       named("tocBrowseButton"), named("fileListLabel"),
       named("fileList"),      named("upButton"),        named("downButton"),
       named("removeButton"),  named("addButton"),       named("mergeButton"),
       named("optionsButton"), named("aboutButton"),     named("exitButton")};
  return found;
}

// Buttons keep the size their template gives them.
QWidget* AsDrawn(QWidget* widget) {
  widget->setFixedSize(widget->size());
  return widget;
}

// A path field with its Browse button beside it: the field takes the width, and keeps its height.
void FillPathGroup(QGroupBox* group, QWidget* label, QWidget* edit, QWidget* browse) {
  edit->setFixedHeight(edit->height());
  edit->setMinimumWidth(browse->width());
  auto* row = new QHBoxLayout;
  row->addWidget(edit, 1);
  row->addWidget(AsDrawn(browse));
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(label);
  layout->addLayout(row);
}

QList<QWidget*> TabOrder(QWidget& window) {
  QList<QWidget*> order;
  for (QWidget* widget = window.nextInFocusChain(); widget != nullptr && widget != &window;
       widget = widget->nextInFocusChain())
    if (widget->focusPolicy() != Qt::NoFocus && window.isAncestorOf(widget)) order.append(widget);
  return order;
}

}  // namespace

QScrollArea* LayOutToFit(QWidget& window) {
  Controls c{};
  if (!Find(window, c)) return nullptr;
  const QList<QWidget*> tabOrder = TabOrder(window);

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("windowContent"));
  FillPathGroup(c.outputGroup, c.outputLabel, c.outputEdit, c.outputBrowse);
  FillPathGroup(c.tocGroup, c.tocLabel, c.tocEdit, c.tocBrowse);
  auto* modes = new QVBoxLayout(c.modeGroup);
  modes->addWidget(c.tocModeRadio);
  modes->addWidget(c.filesModeRadio);
  // Its title sets its width: the style sheet draws it on the frame, where the layout does not count it.
  const QFontMetrics metrics = c.modeGroup->fontMetrics();
  c.modeGroup->setMinimumWidth(metrics.horizontalAdvance(c.modeGroup->title()) + 4 * metrics.averageCharWidth());
  // As in the template, the mode's choice stands beside the output field.
  auto* top = new QHBoxLayout;
  top->addWidget(c.outputGroup, 1);
  top->addWidget(c.modeGroup);

  auto* side = new QVBoxLayout;
  side->addWidget(AsDrawn(c.up), 0, Qt::AlignHCenter);
  side->addWidget(AsDrawn(c.down), 0, Qt::AlignHCenter);
  side->addStretch();
  side->addWidget(AsDrawn(c.remove));
  side->addWidget(AsDrawn(c.add));
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(c.list, 1);
  listRow->addLayout(side);

  auto* commands = new QHBoxLayout;
  for (QWidget* button : {c.merge, c.options}) commands->addWidget(AsDrawn(button));
  commands->addStretch();
  for (QWidget* button : {c.about, c.exit}) commands->addWidget(AsDrawn(button));

  auto* layout = new QVBoxLayout(content);
  layout->addLayout(top);
  layout->addWidget(c.tocGroup);
  layout->addWidget(c.listLabel);
  layout->addLayout(listRow, 1);  // the list takes the height the window has beyond the rest
  layout->addLayout(commands);

  // Anything the template holds besides, which the layout does not place, keeps its place at the top.
  for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() || child == content) continue;  // dialogs the window owns
    child->setParent(content);
    child->show();
  }

  auto* area = new QScrollArea(&window);
  area->setObjectName(QStringLiteral("windowScrollArea"));
  area->setAccessibleName(QStringLiteral("Window contents"));
  area->setAccessibleDescription(
      QStringLiteral("Scrolls the window's controls where the screen is too small for them"));
  area->setFocusPolicy(Qt::NoFocus);  // Tab goes from control to control, and each scrolls into view
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setWidget(content);
  auto* outer = new QVBoxLayout(&window);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area);
  for (qsizetype i = 1; i < tabOrder.size(); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
  ScrollToFocus(*area);
  return area;
}

QSize WholeLayoutSize(const QScrollArea& area) { return area.widget()->minimumSizeHint(); }

QSize RoomFor(const QSize& available) {
  // Room for the window's frame and title bar.
  constexpr QSize kFrameAllowance(8, 40);
  return (available - kFrameAllowance).expandedTo(QSize(1, 1));
}

void ScrollToFocus(QScrollArea& area) {
  QObject::connect(qApp, &QApplication::focusChanged, &area, [&area](QWidget* before, QWidget* now) {
    if (before != nullptr && now != nullptr && area.widget()->isAncestorOf(now)) area.ensureWidgetVisible(now, 4, 4);
  });
}

}  // namespace kestrane::ui
