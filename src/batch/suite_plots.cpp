// The suite's figures, drawn off screen straight with QCustomPlot: log-log spectra of every
// record with the suite's median, its +-1 sigma band and the target; and, when matched, the
// scaled suite. Each figure is written as PNG, PDF and SVG (text stays text in the vector files).
#include "batch/suite_plots.hpp"

#include "platform/core/errors.hpp"
#include "platform/core/files.hpp"
#include "platform/graphics/snapshot.hpp"

#include <QPainter>
#include <QSvgGenerator>
#include <qcustomplot.h>

#include <cmath>
#include <string_view>

namespace batch {

namespace {

QVector<double> values(const arma::rowvec& row) { return QVector<double>(row.begin(), row.end()); }

// A curve on log-log axes: values that are not positive cannot be drawn there and leave gaps.
QCPGraph* curve(QCustomPlot& plot, const arma::rowvec& periods, const arma::rowvec& y, const QPen& pen, const QString& name) {
    QCPGraph* g = plot.addGraph();
    QVector<double> shown = values(y);
    for (double& v : shown)
        if (!(v > 0) || !std::isfinite(v)) v = std::nan("");
    g->setData(values(periods), shown, true);
    g->setPen(pen);
    g->setName(name);
    if (name.isEmpty()) plot.legend->removeItem(plot.legend->itemCount() - 1);
    return g;
}

void log_axes(QCustomPlot& plot, const QString& ordinate) {
    for (QCPAxis* axis : {plot.xAxis, plot.yAxis}) {
        axis->setScaleType(QCPAxis::stLogarithmic);
        QSharedPointer<QCPAxisTickerLog> ticker(new QCPAxisTickerLog);
        axis->setTicker(ticker);
        axis->setNumberFormat("g");
        axis->setNumberPrecision(6);
        axis->grid()->setSubGridVisible(true);
    }
    plot.xAxis->setLabel("Period T (s)");
    plot.yAxis->setLabel(ordinate + " (m/s²)");
    plot.legend->setVisible(true);
    plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignLeft);
    plot.legend->setBrush(QColor(255, 255, 255, 220));
}

void title(QCustomPlot& plot, const QString& text) {
    plot.plotLayout()->insertRow(0);
    plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, text, QFont("DejaVu Sans", 11, QFont::Bold)));
}

// Records in thin grey (the first one named in the legend), then the median, its band and the target.
void draw_suite(QCustomPlot& plot, const SuitePlot& s, const arma::mat& spectra, const arma::rowvec& median,
                const arma::rowvec* logstd, const QString& what) {
    const QPen record(QColor(150, 150, 150, spectra.n_rows > 200 ? 60 : 140), 0.8);
    for (arma::uword i = 0; i < spectra.n_rows; ++i)
        curve(plot, s.periods, spectra.row(i), record,
              i == 0 ? QString("%1 (%2)").arg(what).arg(spectra.n_rows) : QString());
    if (logstd) {
        QPen band(QColor(0, 70, 200), 1.4, Qt::DashLine);
        curve(plot, s.periods, median % arma::exp(*logstd), band, "median × exp(±σ)");
        curve(plot, s.periods, median % arma::exp(-*logstd), band, "");
    }
    curve(plot, s.periods, median, QPen(QColor(0, 70, 200), 2.6), "median (geometric mean)");
    if (!s.target.is_empty())
        curve(plot, s.periods, s.target, QPen(QColor(210, 30, 30), 2.2), "target: " + QString::fromStdString(s.target_name));
    plot.rescaleAxes();
    plot.xAxis->setRange(s.periods.min(), s.periods.max());
    // A little room above and below, so that no curve runs along the frame.
    const QCPRange y = plot.yAxis->range();
    plot.yAxis->setRange(y.lower / 1.25, y.upper * 1.25);
}

// Shades the period range of the matching.
void match_range(QCustomPlot& plot, double from, double to) {
    auto* rect = new QCPItemRect(&plot);
    rect->topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
    rect->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
    rect->bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
    rect->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
    rect->topLeft->setCoords(from, 0);
    rect->bottomRight->setCoords(to, 1);
    rect->setPen(Qt::NoPen);
    rect->setBrush(QColor(255, 200, 0, 45));
    rect->setLayer("background");
}

// The closing mark of each format's file: a file that lacks it was cut short.
std::string_view closing_mark(const std::string& format) {
    if (format == "png") return std::string_view("IEND\xae\x42\x60\x82", 8);
    if (format == "pdf") return "%%EOF";
    return "</svg>";
}

// Writes the figure as FOLDER/<name>.<format> for every format asked for: the PNG as pixels,
// the PDF and the SVG as vector drawings. Each is drawn into a private file beside its name,
// checked to its closing mark and renamed over the name (platform::ReplacingFile).
void save(QCustomPlot& plot, const std::vector<PictureFolder>& folders, const std::string& name) {
    constexpr int width = 1000, height = 700;
    for (const PictureFolder& f : folders) {
        platform::ReplacingFile out(f.folder / (name + "." + f.format));
        const QString file = QString::fromStdString(out.scratch().string());
        bool ok = false;
        if (f.format == "png") {
            ok = plot.savePng(file, width, height, 1.0);
        } else if (f.format == "pdf") {
            ok = plot.savePdf(file, width, height);
        } else {
            QSvgGenerator svg;
            svg.setFileName(file);
            svg.setSize(QSize(width, height));
            svg.setViewBox(QRect(0, 0, width, height));
            QCPPainter painter;
            ok = painter.begin(&svg);
            if (ok) {
                plot.toPainter(&painter, width, height);
                ok = painter.end();
            }
        }
        if (!ok) throw platform::Error("cannot write " + out.target().string() + ": the figure " + name + " could not be drawn");
        out.commit_written(closing_mark(f.format));
    }
}

}  // namespace

void draw_suite_plots(const std::vector<PictureFolder>& folders, const SuitePlot& s) {
    const platform::graphics::OffscreenApplication app("tarskel_batch");
    const QString ordinate = QString::fromStdString(s.ordinate);
    const QString damping = QString::number(100 * s.damping, 'g', 4) + " % damping";
    {
        QCustomPlot plot;
        log_axes(plot, ordinate);
        draw_suite(plot, s, s.spectra, s.median, &s.logstd, s.ordinate == "PSA" ? "records" : "pairs, RotD50");
        title(plot, "Suite spectra, " + ordinate + ", " + damping);
        save(plot, folders, "suite_spectra");
    }
    if (!s.scaled.is_empty()) {
        QCustomPlot plot;
        log_axes(plot, ordinate);
        draw_suite(plot, s, s.scaled, s.scaled_median, nullptr, s.ordinate == "PSA" ? "scaled records" : "scaled pairs, RotD50");
        match_range(plot, s.match_from, s.match_to);
        title(plot, QString("Scaled suite, matched over %1–%2 s, %3").arg(s.match_from).arg(s.match_to).arg(damping));
        save(plot, folders, "suite_scaled");
    }
}

}  // namespace batch
