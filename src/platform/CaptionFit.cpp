/*
 * Finds where a check box's or option button's caption starts and where its words end, in the
 * parent's coordinates, and moves boxes laid over that caption so the words stay in sight.
 * CaptionLeft asks the button's style for the contents rectangle. blanksOf measures the caption
 * text with the button's font from that point. The two placing functions read these measures first
 * and only then move or resize the boxes.
 */
#include "platform/CaptionFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace platform {

namespace {

// Room kept between a caption's words and a box.
int gap(const QWidget *w)
{
    // At least 4 pixels; with a font whose average character is 7 pixels wide, the gap is 7.
    return qMax(4, w->fontMetrics().averageCharWidth());
}

// The words before and after the run of blanks in the middle of a caption, where they lie in the
// button's parent: the end of the first words and the start of the last.
struct Blanks {
    int headEnd = 0;
    int tailStart = 0;
};

Blanks blanksOf(const QAbstractButton *button)
{
    const QString text = button->text();
    // Only a run of two or more blanks counts. A caption with no such run gives headEnd at the end
    // of the whole text and tailStart at the button's right edge, so the box may use everything
    // after the words.
    const int first = int(text.indexOf(QStringLiteral("  ")));
    const int left = CaptionLeft(button);
    if (first < 0)
        return {left + button->fontMetrics().horizontalAdvance(text), button->geometry().right()};
    // last steps past every blank of the run: "Split to   parts" gives first 8 and last 11.
    int last = first;
    while (last < text.size() && text.at(last) == QLatin1Char(' '))
        ++last;
    const QFontMetrics fm = button->fontMetrics();
    return {left + fm.horizontalAdvance(text.left(first)), left + fm.horizontalAdvance(text.left(last))};
}

} // namespace

int CaptionLeft(const QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<const QRadioButton *>(button) != nullptr;
    const QStyle::SubElement element = radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
    return button->x() + button->style()->subElementRect(element, &option, button).left();
}

void PlaceInCaptionBlanks(const QList<QPair<QAbstractButton *, QWidget *>> &optionsAndBoxes)
{
    if (optionsAndBoxes.isEmpty())
        return;
    // Starts at the first box's design place; the loop below only pushes it right, past every
    // option's first words plus a gap.
    int left = optionsAndBoxes.first().second->x();
    for (const auto &[option, box] : optionsAndBoxes)
        left = qMax(left, blanksOf(option).headEnd + gap(option));
    bool fits = true;
    // A single option whose run cannot take the box at the shared place sends every box to the
    // centring below.
    for (const auto &[option, box] : optionsAndBoxes)
        fits = fits && left + box->width() + gap(option) <= blanksOf(option).tailStart;
    for (const auto &[option, box] : optionsAndBoxes) {
        if (fits) {
            box->move(left, box->y());
            continue;
        }
        const Blanks b = blanksOf(option);
        // Example: headEnd 100, tailStart 160 and gap 6 leave room for 48 pixels, so a box 60 wide
        // narrows to 48 and starts at 100 + (60 - 48) / 2 = 106.
        const int width = qMin(box->width(), qMax(0, b.tailStart - b.headEnd - 2 * gap(option)));
        box->setGeometry(b.headEnd + (b.tailStart - b.headEnd - width) / 2, box->y(), width, box->height());
    }
}

void PlaceAfterCaption(QAbstractButton *button, QWidget *box)
{
    // The whole caption is measured, blanks included.
    const int captionEnd = CaptionLeft(button) + button->fontMetrics().horizontalAdvance(button->text());
    const int left = captionEnd + gap(button);
    // The box only ever moves right; a box already clear of the words keeps its design place.
    if (left <= box->x())
        return;
    const int right = box->geometry().right();
    // right() is the last pixel inside, so the width is right - left + 1, held at 0 when the
    // caption reaches past the box's right edge.
    box->setGeometry(left, box->y(), qMax(0, right - left + 1), box->height());
}

} // namespace platform
