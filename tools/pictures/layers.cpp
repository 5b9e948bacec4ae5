/*
 * Paints a list of layers with a QPainter, or writes the same list as SVG text. For the SVG, each
 * layer becomes one path element, and a layer with a gradient fill also adds a definition, which
 * the path names by id. Definitions and shapes are gathered in separate strings during one walk
 * over the layers, then joined with the definitions first. In both outputs the list's order is the
 * painting order, so later layers cover earlier ones.
 */
#include "tools/pictures/layers.h"

#include <QGradient>
#include <QString>
#include <QStringList>

#include <cmath>

namespace korvix::pictures {

// The painter is left with the last layer's pen and brush. Its transform is not touched, so a
// caller scales it beforehand to paint at another size.
void paintLayers(QPainter& painter, std::span<const Layer> layers) {
    for (const Layer& layer : layers) {
        painter.setPen(layer.outline);
        painter.setBrush(layer.fill);
        painter.drawPath(layer.path);
    }
}

namespace {

// Four decimals are far finer than any size the icon is shown at, and keep the file short.
QString number(qreal value) {
    constexpr qreal kPlaces = 1e4;
    // Adding 0.0 turns a negative zero into a plain one: -0.00001 rounds to -0 and would otherwise
    // be written "-0". Ten significant digits keep all four decimals of numbers below a million,
    // and the 'g' format drops trailing zeros, so 2.5 stays "2.5".
    return QString::number(std::round(value * kPlaces) / kPlaces + 0.0, 'g', 10);
}

QString point(QPointF p) { return number(p.x()) + ' ' + number(p.y()); }

QString colourText(const QColor& colour) { return colour.name(QColor::HexRgb); }

// A subpath that ends where it began is closed, as the painter strokes it: with a join at its
// start rather than two caps.
QString pathData(const QPainterPath& path) {
    QStringList commands;
    QPointF start;
    // Takes the index of a subpath's last element, which is -1 before the first move and for an
    // empty path. A move with nothing drawn after it lies on its own start, so it is ruled out by
    // its type and gets no Z.
    const auto closeIfBack = [&](int end) {
        if (end > 0 && path.elementAt(end).type != QPainterPath::MoveToElement &&
            QPointF(path.elementAt(end)) == start) {
            commands << QStringLiteral("Z");
        }
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        switch (element.type) {
            case QPainterPath::MoveToElement:
                // The subpath before this move must be checked before `start` is overwritten.
                closeIfBack(i - 1);
                start = element;
                commands << 'M' + point(element);
                break;
            case QPainterPath::LineToElement:
                commands << 'L' + point(element);
                break;
            case QPainterPath::CurveToElement:
                // A cubic curve: this control point, then the second one and the end point.
                commands << 'C' + point(element) + ' ' + point(path.elementAt(i + 1)) + ' ' +
                                point(path.elementAt(i + 2));
                // Qt stores a cubic as three elements in a row. With the loop's own step, a curve
                // at index 1 also uses up 2 and 3, and reading goes on at 4.
                i += 2;
                break;
            case QPainterPath::CurveToDataElement:
                break;  // read with its curve
        }
    }
    // No move follows the last subpath to set off its check.
    closeIfBack(path.elementCount() - 1);
    return commands.join(' ');
}

QString stops(const QGradient& gradient) {
    QString text;
    for (const QGradientStop& stop : gradient.stops()) {
        text += QStringLiteral("      <stop offset=\"%1\" stop-color=\"%2\"")
                    .arg(number(stop.first), colourText(stop.second));
        // The colour is written as #rrggbb, which has no alpha, so a translucent stop states its
        // own: alpha 128 becomes 0.502.
        if (stop.second.alpha() != 255) {
            text += QStringLiteral(" stop-opacity=\"%1\"").arg(number(stop.second.alphaF()));
        }
        text += "/>\n";
    }
    return text;
}

// A gradient's definition, or an empty text for a brush that needs none.
QString gradientDefinition(const QBrush& brush, const QString& id) {
    const QGradient* gradient = brush.gradient();
    if (gradient == nullptr) {
        return {};
    }
    QString opening;
    if (gradient->type() == QGradient::LinearGradient) {
        const auto* linear = static_cast<const QLinearGradient*>(gradient);
        opening = QStringLiteral(
                      "    <linearGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" x1=\"%2\" "
                      "y1=\"%3\" x2=\"%4\" y2=\"%5\">\n")
                      .arg(id, number(linear->start().x()), number(linear->start().y()),
                           number(linear->finalStop().x()), number(linear->finalStop().y()));
        return opening + stops(*gradient) + "    </linearGradient>\n";
    }
    // A layer's fill has no other kind of gradient, so whatever is not linear is taken as radial.
    // A conical gradient must not get here, as this cast would misread it.
    const auto* radial = static_cast<const QRadialGradient*>(gradient);
    opening = QStringLiteral(
                  "    <radialGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" cx=\"%2\" "
                  "cy=\"%3\" r=\"%4\" fx=\"%5\" fy=\"%6\">\n")
                  .arg(id, number(radial->center().x()), number(radial->center().y()),
                       number(radial->radius()), number(radial->focalPoint().x()),
                       number(radial->focalPoint().y()));
    return opening + stops(*gradient) + "    </radialGradient>\n";
}

QString fillAttributes(const Layer& layer, const QString& gradientId) {
    switch (layer.fill.style()) {
        case Qt::NoBrush:
            return QStringLiteral("fill=\"none\"");
        case Qt::SolidPattern:
            return QStringLiteral("fill=\"%1\"").arg(colourText(layer.fill.color()));
        // Relies on the remaining styles being gradients: for a hatch or texture brush,
        // gradientDefinition writes nothing and the id would lead nowhere.
        default:
            return QStringLiteral("fill=\"url(#%1)\"").arg(gradientId);
    }
}

QString strokeAttributes(const QPen& pen) {
    if (pen.style() == Qt::NoPen) {
        return QStringLiteral("stroke=\"none\"");
    }
    // Cap and join are both written out because the defaults differ: a QPen starts with square
    // caps and bevel joins, SVG with butt caps and miter joins.
    const auto cap = [&] {
        switch (pen.capStyle()) {
            case Qt::FlatCap:
                return "butt";
            case Qt::RoundCap:
                return "round";
            default:
                return "square";
        }
    }();
    const auto join = [&] {
        switch (pen.joinStyle()) {
            case Qt::RoundJoin:
                return "round";
            case Qt::BevelJoin:
                return "bevel";
            default:
                return "miter";
        }
    }();
    return QStringLiteral(
               "stroke=\"%1\" stroke-width=\"%2\" stroke-linecap=\"%3\" stroke-linejoin=\"%4\"")
        .arg(colourText(pen.color()), number(pen.widthF()), QLatin1String(cap),
             QLatin1String(join));
}

}  // namespace

QByteArray svgDocument(std::span<const Layer> layers, QSizeF viewBox, int nominalSize) {
    QString definitions;
    QString shapes;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& layer = layers[i];
        // The same id goes to the definition and to the fill that refers to it. Counting layers
        // keeps it unique, with gaps where a layer has no gradient.
        const QString id = QStringLiteral("fill%1").arg(i + 1);
        definitions += gradientDefinition(layer.fill, id);
        // SVG fills by the nonzero rule unless told otherwise, while a QPainterPath starts as
        // odd-even, so only odd-even needs saying.
        const QString rule =
            layer.path.fillRule() == Qt::OddEvenFill && layer.fill.style() != Qt::NoBrush
                ? QStringLiteral(" fill-rule=\"evenodd\"")
                : QString();
        shapes += QStringLiteral("  <path d=\"%1\" %2%3 %4/>\n")
                      .arg(pathData(layer.path), fillAttributes(layer, id), rule,
                           strokeAttributes(layer.outline));
    }
    // The first arg fills both %1 places with the nominal size, leaving %2 and %3 for the view
    // box.
    QString document = QStringLiteral(
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                           "viewBox=\"0 0 %2 %3\">\n")
                           .arg(nominalSize)
                           .arg(number(viewBox.width()), number(viewBox.height()));
    if (!definitions.isEmpty()) {
        document += "  <defs>\n" + definitions + "  </defs>\n";
    }
    document += shapes + "</svg>\n";
    return document.toUtf8();
}

}  // namespace korvix::pictures
