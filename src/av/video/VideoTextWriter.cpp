/*
 * Keeps a map from text id to filter handle, along with the format the filters draw in, both under
 * one lock. Setting a text changes the map, SetVideoFormat hands a new format to the stored
 * filters, and the WriteText calls run them over an image. SetText and SetText2 both go through
 * SetText3 with id 0, so each replaces the other's text.
 */
#include "av/video/VideoTextWriter.h"

namespace WVideo {

CVideoTextWriter::~CVideoTextWriter() {
    ClearText();
}

void CVideoTextWriter::SetText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    WBASELIB::WAutoLock guard(&lock_);
    auto it = texts_.find(id);
    if (it != texts_.end()) {
        if (text) {
            TImage_TextFilter_SetText2(it->second, text, colour, a, b, c, d);
        } else {
            // The filter goes first, while the map entry still holds its handle.
            TImage_TextFilter_Destroy(it->second);
            texts_.erase(it);
        }
        return;
    }
    if (!text) return;
    HTEXTFILTER filter = TImage_TextFilter_Create();
    // SetVideoFormat reaches only filters already in the map, so a new one gets the stored format
    // here.
    TImage_TextFilter_SetFormat(filter, format_);
    TImage_TextFilter_SetText2(filter, text, colour, a, b, c, d);
    texts_.emplace(id, filter);
}

void CVideoTextWriter::SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    SetText3(0, text, colour, a, b, c, d);
}

void CVideoTextWriter::SetText(const wchar_t* text) {
    SetText3(0, text, 0xFF8000, 1, 10, 0, 0);
}

void CVideoTextWriter::ClearText() {
    WBASELIB::WAutoLock guard(&lock_);
    // The map holds bare handles; clearing it alone would not destroy the filters.
    for (auto& entry : texts_) TImage_TextFilter_Destroy(entry.second);
    texts_.clear();
}

void CVideoTextWriter::SetVideoFormat(const tagBITMAPINFOHEADER& format) {
    WBASELIB::WAutoLock guard(&lock_);
    format_ = format;
    for (auto& entry : texts_) TImage_TextFilter_SetFormat(entry.second, format_);
}

void CVideoTextWriter::WriteText(uint8_t* image, int width) {
    WBASELIB::WAutoLock guard(&lock_);
    for (auto& entry : texts_) TImage_TextFilter_DrawText(entry.second, image, width);
}

void CVideoTextWriter::WriteText2(uint8_t* image, int stride, int x, int y) {
    WBASELIB::WAutoLock guard(&lock_);
    for (auto& entry : texts_) TImage_TextFilter_DrawText2(entry.second, image, stride, x, y);
}

int CVideoTextWriter::GetTextCount() {
    WBASELIB::WAutoLock guard(&lock_);
    return int(texts_.size());
}

bool CVideoTextWriter::IsSupportFormat(const tagBITMAPINFOHEADER& input, tagBITMAPINFOHEADER& out) {
    return TImage_TextFilter_IsSupportFormat(input, out);
}

}  // namespace WVideo
