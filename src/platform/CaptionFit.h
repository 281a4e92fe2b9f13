#pragma once
#include <QList>
#include <QPair>

class QAbstractButton;
class QWidget;

// Places for boxes that the design lays over the caption of a check box or option button. The
// design's places assume its own font; where this desktop's font is wider, a box moves as far as
// it must to leave the words of the caption in sight, and no further.
namespace platform {

// Where, in its parent, the caption of a check box or option button begins.
int CaptionLeft(const QAbstractButton *button);

// Each box lies in the run of blanks of its option's caption ("Split to", blanks, "parts"). They
// keep their common design place when it leaves both words clear; otherwise they share the
// nearest place right of the first words that still leaves the last ones clear, or, where the
// runs are too short for that, each sits in the middle of its own run.
void PlaceInCaptionBlanks(const QList<QPair<QAbstractButton *, QWidget *>> &optionsAndBoxes);

// A box over the right part of a check box: it starts after the caption where the caption reaches
// past the box's design place, and keeps its right edge.
void PlaceAfterCaption(QAbstractButton *button, QWidget *box);

} // namespace platform
