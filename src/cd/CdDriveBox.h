#pragma once

class CdRipperEngine;
class QComboBox;

// What the windows that read audio CDs (the CD ripper, the duplicator's source) share around
// their drive box.
namespace CdDriveBox {

// Lists the reader drives in cboDevices in the reader's order, so that a list index is the
// reader's drive index, and selects the first once the list is whole: the box's selection handler
// then checks that drive's disc once. With no drive nothing is selected and nothing checked.
void FillDevices(QComboBox *cboDevices, const CdRipperEngine &reader);

} // namespace CdDriveBox
