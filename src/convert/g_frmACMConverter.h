#pragma once
#include "convert/ConverterJobForm.h"

class QLabel;

// The ACM converter "ACM Converter": converts the rows handed to it into WAV files written with a
// codec chosen from two lists, its format tag and one of that tag's formats; a third list offers
// every codec or only those into which one given source file converts. It writes no tags, and the
// codec lists are kept only while the window is loaded.
class g_frmACMConverter : public ConverterJobForm
{
    Q_OBJECT
public:
    g_frmACMConverter();
    void Form_Load() override;

    // ACM WAV with the tag and format of the two lists.
    qint32 SetDestination() override;

    void cboBestAccordItem_Click();
    void cboTags_Click();
    void ConverterEngine1_AcmTagFound(const QString &TagName);
    void ConverterEngine1_AcmFormatFound(const QString &FormatName);

    QComboBox *cboBestAccordItem;
    QLabel *lblTag;
    QComboBox *cboTags;
    QLabel *lblFormat;
    QComboBox *cboFormats;

protected:
    // "[dest_extension]" and "[convert_extension]" are always "wav".
    QString DestExtension() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // it writes no tags
    JobOutputSettings *TagEngine() override { return nullptr; }

private:
    // "PCM" when it is listed, then the formats of the chosen tag.
    void choosePcm();
};
