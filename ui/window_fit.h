#pragma once

/// The main window where its template does not fit the screen: the controls leave their fixed places for a layout
/// in which the path fields take the width and the file list takes the height, inside a scroll area whose bars come
/// up only where even that layout does not fit. Each control keeps its size, its text and its place in the tab order.

#include <QSize>

class QScrollArea;
class QWidget;

namespace kestrane::ui {

/// Moves the main window's controls (found by their template names) into the layout, in a scroll area that fills
/// `window`. Returns the scroll area, or null with nothing moved when one of the controls is missing.
QScrollArea* LayOutToFit(QWidget& window);

/// The smallest size at which the laid-out controls show whole, without scrolling.
QSize WholeLayoutSize(const QScrollArea& area);

/// The room a window has in a screen area of `available` size, the frame and title bar the window manager adds
/// outside it taken off; at least one pixel a side.
QSize RoomFor(const QSize& available);

/// The focus moving inside the program to a control in `area` brings that control into view; the window coming up
/// or back from another program keeps the place it shows.
void ScrollToFocus(QScrollArea& area);

}  // namespace kestrane::ui
