// A busy spinner: rounded lines in a circle, the brightest (primary) line moving on one step
// per timer tick and the lines behind it fading out. With fill-parent it covers its parent
// with a dark layer and draws the lines in the middle. Main thread only.
#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

class WaitingSpinnerWidget : public QWidget {
    Q_OBJECT

public:
    WaitingSpinnerWidget(QWidget* parent = nullptr, bool centreOnParent = true,
                         bool disableParentWhenSpinning = true, bool fillParent = false);
    // The same as a frameless, translucent window of its own with the given modality.
    WaitingSpinnerWidget(Qt::WindowModality modality, QWidget* parent = nullptr, bool centreOnParent = true,
                         bool disableParentWhenSpinning = true, bool fillParent = false);

    void setColor(QColor colour);
    // Clamped to 0 ... 100.
    void setRoundness(double roundness);
    void setMinimumTrailOpacity(double minimumTrailOpacity);
    void setTrailFadePercentage(double trail);
    void setRevolutionsPerSecond(double revolutionsPerSecond);
    void setNumberOfLines(int lines);
    void setLineLength(int length);
    void setLineWidth(int width);
    void setInnerRadius(int radius);

    QColor color() const { return colour_; }
    double roundness() const { return roundness_; }
    double minimumTrailOpacity() const { return minimumTrailOpacity_; }
    double trailFadePercentage() const { return trailFadePercentage_; }
    double revolutionsPersSecond() const { return revolutionsPerSecond_; }
    int numberOfLines() const { return numberOfLines_; }
    int lineLength() const { return lineLength_; }
    int lineWidth() const { return lineWidth_; }
    int innerRadius() const { return innerRadius_; }
    bool isSpinning() const;

    // How many lines the line `line` is behind the primary line, among `lines`.
    static int lineDistanceFromPrimary(int line, int primary, int lines);
    // The colour of a line `distance` behind the primary one: the colour itself for the
    // primary line, a linear fade over the trail, the minimum opacity beyond it.
    static QColor lineColor(int distance, int lines, double trailFadePercentage, double minimumTrailOpacity,
                            QColor colour);

public slots:
    void start();
    void stop();

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void rotate();

private:
    void initialise();
    void updateSize();
    void updateTimer();
    void updatePosition();

    QColor colour_ = Qt::black;
    double roundness_ = 100.0;
    double minimumTrailOpacity_ = 3.141592653589793;
    double trailFadePercentage_ = 80.0;
    double revolutionsPerSecond_ = 1.5707963267948966;
    int numberOfLines_ = 20;
    int lineLength_ = 10;
    int lineWidth_ = 2;
    int innerRadius_ = 10;
    QTimer* timer_ = nullptr;
    bool centreOnParent_;
    bool disableParentWhenSpinning_;
    bool fillParent_;
    int currentCounter_ = 0;
    bool spinning_ = false;
};
