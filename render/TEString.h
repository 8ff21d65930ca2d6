#pragma once
// One piece of text shown by the string batcher: text, font, box, colours,
// outline or shadow, placement by position and anchor code, timed changes, a
// line-by-line reveal and an optional highlighted word that another string
// draws over it. The text is rasterized into rows of the shared string
// texture, or drawn from the glyph strip; the string never draws itself.
// Strings are created and owned by TileStringEngine.

#include <string>
#include <string_view>
#include <vector>

#include "engine/Utility.h"
#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Text.h"
#include "render/TEView.h"

class TEString : public Object {
public:
    TEString();
    ~TEString() override;

    // ---- Plain fields (stored only; a change shows at the next rebuild)
    int ident() const { return ident_; }
    void setIdent(int v) { ident_ = v; }
    bool usePreRenderedFont() const { return usePreRenderedFont_; }
    void setUsePreRenderedFont(bool v) { usePreRenderedFont_ = v; }
    TEView* clip() const { return clip_; }
    void setClip(TEView* v) { clip_ = v; }
    TEView* rollover() const { return rollover_; }
    void setRollover(TEView* v) { rollover_ = v; }
    int anchor() const { return anchor_; }
    void setAnchor(int v) { anchor_ = v; }
    int lineCount() const { return lineCount_; }
    void setLineCount(int v) { lineCount_ = v; }
    bool perspective() const { return perspective_; }
    void setPerspective(bool v) { perspective_ = v; }
    float renderRatio() const { return renderRatio_; }
    void setRenderRatio(float v) { renderRatio_ = v; }
    TEString* greenWord() const { return greenWord_; }
    void setGreenWord(TEString* v) { greenWord_ = v; }
    bool outdated() const { return outdated_; }
    void setOutdated(bool v) { outdated_ = v; }

    // ---- Font
    const std::string& fontName() const { return fontName_; }
    Font* font() const { return font_.get(); }
    float fontSize() const { return fontSize_; }
    // Takes the font, the name and the size; no refresh.
    void setFont(Ref<Font> font, std::string_view name, float size);
    void setFontSize(float v);
    void refreshFont();

    // ---- Fields whose change rebuilds the string batch
    const std::string& string() const { return string_; }
    void setString(std::string_view text);
    CGRect textureMapping() const { return textureMapping_; }
    void setTextureMapping(CGRect v);
    float boxWidth() const { return boxWidth_; }
    void setBoxWidth(float v);
    tagGLColor color() const { return color_; }
    void setColor(tagGLColor v);
    tagGLColor highlightedColor() const { return highlightedColor_; }
    void setHighlightedColor(tagGLColor v);
    bool renderOutline() const { return renderOutline_; }
    void setRenderOutline(bool v);
    bool renderShadow() const { return renderShadow_; }
    void setRenderShadow(bool v);
    bool hidden() const { return hidden_; }
    void setHidden(bool v);
    // The field times the engine-wide string alpha.
    float alpha() const;
    float alphaField() const { return alpha_; }
    void setAlpha(float v);
    CGPoint position() const { return position_; }
    void setPosition(CGPoint v);
    CGPoint scale() const { return scale_; }
    void setScale(CGPoint v);
    SVector rotation() const { return rotation_; }
    void setRotation(SVector v);

    // ---- Layout results
    CGSize actualStringSize() const { return actualStringSize_; }
    CGRect splitGreenWordRect() const { return splitGreenWordRect_; }
    CGPoint splitGreenWordLineRatio() const { return splitGreenWordLineRatio_; }
    const std::string& splitGreenWordVariable() const { return splitGreenWordVariable_; }
    const std::string& splitGreenWordText() const { return splitGreenWordText_; }
    float lastLineRatio() const { return lastLineRatio_; }
    const std::vector<float>& eachLineRatio() const { return eachLineRatio_; }
    void refreshActualStringSize();

    // ---- Derived readings
    tagGLColor currentColor() const;
    bool needRender() const;
    CGPoint getPosition() const;
    CGRect getFrame() const { return anchorFrame(anchor_, textureMapping_.size); }
    // Where line `line` starts for the alignment of the anchor code.
    float lineOffset(int line) const;
    // Laid-out lines: truncate(actual height / truncate(mapping height / line count)).
    int laidOutLineCount() const;

    // ---- Timed changes
    void alphaTo(float alpha, int timing, float delay, float duration, Object* target, SEL selector);
    void moveTo(CGPoint position, int timing, float delay, float duration, Object* target, SEL selector);
    void scaleTo(CGPoint scale, int timing, float delay, float duration, Object* target, SEL selector);
    const KtTiming& alphaAnimation() const { return alphaAnimation_; }
    const KtTiming& positionAnimation() const { return positionAnimation_; }
    const KtTiming& scaleAnimation() const { return scaleAnimation_; }

    // ---- Line reveal
    void configureLineAnimation();
    void startLineAnimation();
    void startLineAnimationSlow();
    void stopLineAnimation();
    bool lineAnimationConfigured() const { return lineAnimationConfigured_; }
    bool lineAnimating() const { return lineAnimating_; }
    unsigned currentLineAnimation() const { return currentLineAnimation_; }
    float lineAnimationRatio() const { return lineAnimationRatio_; }
    float lineAnimationTargetRatio() const { return lineAnimationTargetRatio_; }
    float lineAnimationSpeed() const { return lineAnimationSpeed_; }

    // Once per frame: animations, the reveal, the highlighted word, one end callback.
    void update();

private:
    static void refresh();
    float lineRatio(size_t line) const;
    void updateLineAnimation(float dt);
    void updateGreenWord();

    int ident_ = -1;
    bool usePreRenderedFont_ = false;
    std::string fontName_;
    Ref<Font> font_;
    TEView* clip_ = nullptr;
    TEView* rollover_ = nullptr;
    int anchor_ = 1;
    tagGLColor color_{255, 255, 255, 255};
    tagGLColor highlightedColor_{0, 0, 0, 255};
    bool renderOutline_ = false;
    bool renderShadow_ = true;
    float alpha_ = 1;
    CGPoint position_{0, 0};
    SVector rotation_;
    float fontSize_ = 11;
    float boxWidth_ = 480;
    int lineCount_ = 1;
    CGRect textureMapping_{{0, 0}, {512, 512}};
    CGPoint scale_{1, 1};
    CGSize actualStringSize_{0, 0};
    std::string string_;
    bool hidden_ = false;
    bool outdated_ = false;
    bool perspective_ = false;
    float renderRatio_ = 1;
    TEString* greenWord_ = nullptr;
    CGPoint splitGreenWordLineRatio_{0, 0};
    CGRect splitGreenWordRect_{};
    std::string splitGreenWordVariable_;
    std::string splitGreenWordText_;
    float lastLineRatio_ = 0;
    std::vector<float> eachLineRatio_;
    bool lineAnimationConfigured_ = false;
    bool lineAnimating_ = false;
    unsigned currentLineAnimation_ = 0;
    float lineAnimationRatio_ = 1;
    float lineAnimationTargetRatio_ = 1;
    float lineAnimationSpeed_ = 480;
    KtTiming alphaAnimation_;
    KtTiming positionAnimation_;
    KtTiming scaleAnimation_;
};
