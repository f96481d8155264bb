/*
 * Checks the counting of connected regions and the particle summaries made from it. Small pages
 * drawn as text, and random volumes, go through ConnectedRegions::census, and the regions found
 * are compared with hand-written text or with a separate flood fill. The summary tests mostly skip
 * the counting: they fill a RegionCensus by hand, let ParticleCensus turn it into rows, and check
 * counts, means, percentiles and diameters. The last test writes such rows as CSV and JSON.
 */
#include "report/ConnectedRegions.h"
#include "report/ParticleCensus.h"
#include "report/ParticleReportWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Region = RegionCensus::Region;

// Pages drawn as text, one string per row: '.' is class 0, '#' class 1,
// '+' class 2, '?' a value of no class and 'x' a pixel outside the mask.
struct Drawing
{
    std::vector<unsigned char> values;
    std::vector<unsigned char> inside;
    int width = 0;
    int height = 0;
    int depth = 0;

    // Width and height come from the first row and the first page alone, and pixels are appended
    // without padding. All rows must therefore have the same length and all pages the same number
    // of rows, and there must be at least one of each; otherwise the index (z * height + y) *
    // width + x no longer finds its pixel.
    Drawing(const std::vector<QStringList>& pages)
        : width(int(pages.front().front().size())),
          height(int(pages.front().size())),
          depth(int(pages.size()))
    {
        for (const QStringList& page : pages) {
            for (const QString& row : page) {
                for (const QChar c : row) {
                    // A '?' becomes 9, which is above any class index used in these tests. An 'x'
                    // gets the value 0 like a background pixel, so only the inside array on the
                    // next line tells the two apart.
                    values.push_back(c == '#' ? 1 : c == '+' ? 2 : c == '?' ? 9 : 0);
                    inside.push_back(c == 'x' ? 0 : 1);
                }
            }
        }
    }

    // The volume is handed raw pointers into this Drawing's vectors, so the Drawing must stay
    // alive and unchanged while the volume is read. A temporary Drawing is fine when the census
    // runs within the same expression.
    LabelVolume volume(int classes) const
    {
        LabelVolume volume = LabelVolume::ofClassIndices(values.data(), width, height, depth,
                                                         classes);
        volume.inside = inside.data();
        return volume;
    }
};

RegionCensus censusOf(const LabelVolume& volume, int neighbourhood = 26)
{
    ConnectedRegions::Options options;
    options.neighbourhood = neighbourhood;
    // The tests that compare single regions read census.regions, so the list has to be asked for
    // here; the size counts per class are read from census.classes.
    options.listRegions = true;
    return ConnectedRegions::census(volume, options);
}

// Turning the list into one string lets a single comparison cover class, size, border flag, first
// pixel and order, and a failing test prints both lists in readable form.
QString regionsText(const std::vector<Region>& regions)
{
    QStringList texts;
    for (const Region& r : regions)
        texts << QString("%1:%2%3@%4")
                     .arg(r.classIndex)
                     .arg(r.pixels)
                     .arg(r.border ? "b" : "")
                     .arg(r.first);
    return texts.join(' ');
}

// The regions of a random volume by a plain flood fill, in the order of
// their first voxel, with the border rule of RegionCensus.
std::vector<Region> floodFill(const std::vector<unsigned char>& classes, int w, int h, int d,
                              int neighbourhood)
{
    std::vector<int> done(classes.size(), 0);
    std::vector<Region> regions;
    // Within a page the eight surrounding pixels are neighbours whatever the neighbourhood; the
    // number only decides the links between pages. There 6 joins the pixel straight ahead, 18 also
    // those one step aside in x or y, and 26 the corners too. So 18 is 8 + 2 × 5 and 26 is 8 + 2 ×
    // 9, while 6 gives 8 + 2 × 1 = 10 neighbours.
    auto neighbour = [&](int dx, int dy, int dz) {
        if (dz == 0)
            return dx != 0 || dy != 0;
        // A single page has no neighbours before or after it. Without this test the bounds check
        // below would find z out of range for every pixel and mark each region as touching the
        // border.
        if (d == 1)
            return false;
        const int edges = std::abs(dx) + std::abs(dy);
        return neighbourhood == 26 || edges == 0 || (neighbourhood == 18 && edges == 1);
    };
    // Starting points are tried in index order, and a region is filled completely before the next
    // start. The start is therefore the region's lowest index, and the list comes out sorted by
    // first voxel without a sort.
    for (std::size_t start = 0; start < classes.size(); ++start) {
        if (done[start])
            continue;
        Region region{classes[start], 0, false, start};
        std::vector<std::size_t> stack{start};
        // A voxel is marked when it is pushed, not when it is popped. Otherwise several neighbours
        // could push it before its turn, and it would be counted more than once.
        done[start] = 1;
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            ++region.pixels;
            // Takes the index apart again. In a 13 by 11 page, index 200 gives x = 200 % 13 = 5, y
            // = 15 % 11 = 4 and z = 200 / 143 = 1, and (1 * 11 + 4) * 13 + 5 is 200 again.
            const int x = int(i % std::size_t(w));
            const int y = int(i / std::size_t(w) % std::size_t(h));
            const int z = int(i / std::size_t(w * h));
            for (int dz = -1; dz <= 1; ++dz) {
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!neighbour(dx, dy, dz))
                            continue;
                        const int nx = x + dx;
                        const int ny = y + dy;
                        const int nz = z + dz;
                        // A neighbour beyond the volume makes the whole region a border region,
                        // even if just one of its voxels lies at the edge. Skipping it here also
                        // keeps the index below from being computed with a negative coordinate.
                        if (nx < 0 || ny < 0 || nz < 0 || nx >= w || ny >= h || nz >= d) {
                            region.border = true;
                            continue;
                        }
                        const std::size_t j = (std::size_t(nz) * std::size_t(h) + std::size_t(ny))
                                * std::size_t(w)
                            + std::size_t(nx);
                        if (classes[j] == region.classIndex && !done[j]) {
                            done[j] = 1;
                            stack.push_back(j);
                        }
                    }
                }
            }
        }
        regions.push_back(region);
    }
    return regions;
}

// Makes a census without counting anything. Each map goes from a region size in pixels to the
// number of regions of that size, so {4, 2} means two regions of four pixels. Class 0 keeps empty
// maps and class 1 gets the given ones.
RegionCensus censusOfSizes(const std::map<std::uint64_t, std::uint64_t>& inner,
                           const std::map<std::uint64_t, std::uint64_t>& border, int depth = 1)
{
    RegionCensus census;
    census.width = 40;
    census.height = 30;
    census.depth = depth;
    // The same values that the tests of real counts expect: 8 for a single page and 26 for a
    // volume counted with the default of censusOf.
    census.neighbourhood = depth > 1 ? 26 : 8;
    census.classes.resize(2);
    census.classes[1].inner = inner;
    census.classes[1].border = border;
    return census;
}

} // namespace

class TestParticleCensus final : public QObject
{
    Q_OBJECT

private slots:
    // Regions as class:pixels, b when they touch the border, @ their first
    // pixel.
    void regionsOfAPage_data()
    {
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<int>("classes");
        QTest::addColumn<QString>("regions");
        // The three pixels, at 6, 12 and 18, meet only at their corners, which is enough to join
        // them within a page.
        QTest::newRow("a diagonal is one region")
            << QStringList{".....", ".#...", "..#..", "...#.", "....."} << 2 << "0:22b@0 1:3@6";
        // The three teeth look like separate regions for two rows and prove to be one in the
        // third. Their counts must then be merged, 3 + 3 + 5 = 11, and the first pixel must stay
        // that of the leftmost tooth.
        QTest::newRow("a comb joined at its last row")
            << QStringList{".......", ".#.#.#.", ".#.#.#.", ".#####.", "......."} << 2
            << "0:24b@0 1:11@8";
        QTest::newRow("single pixels, at the edge and inside, and an empty class")
            << QStringList{"....", ".#..", "...#"} << 3 << "0:10b@0 1:1@5 1:1b@11";
        QTest::newRow("one class everywhere") << QStringList{"...", "..."} << 2 << "0:6b@0";
        // The region at 9 is away from the page's edges and is a border region only through the
        // masked pixel beside it. The pixel at 13 touches neither the mask nor the '?' and stays
        // inner, and the one at 35 lies on the last row.
        QTest::newRow("the mask and values of no class are a border")
            << QStringList{"........", ".##..#..", ".#x.....", "......?.", "...#...."} << 2
            << "0:33b@0 1:3b@9 1:1@13 1:1b@35";
    }

    void regionsOfAPage()
    {
        QFETCH(QStringList, page);
        QFETCH(int, classes);
        QFETCH(QString, regions);
        const Drawing drawing({page});
        const RegionCensus census = censusOf(drawing.volume(classes));
        QCOMPARE(regionsText(census.regions), regions);
        // A single page reports 8 although censusOf passes 26, since only the links within the
        // page are left.
        QCOMPARE(census.neighbourhood, 8);
        QCOMPARE(int(census.classes.size()), classes);
    }

    // A pixel of class 1 in the middle page of three and one on the last
    // page: one region when the second is among the first's neighbours.
    void neighbourhoodsAcrossPages_data()
    {
        QTest::addColumn<int>("neighbourhood");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("regions");
        // The pixel in the middle page is at column 2, row 2. On the last page the other one is at
        // the same place, one column aside, or one column and one row aside.
        const QString straight = ".....|.....|..#..|.....|.....";
        const QString edge = ".....|.....|...#.|.....|.....";
        const QString corner = ".....|.....|.....|...#.|.....";
        QTest::newRow("6, straight") << 6 << straight << 1;
        QTest::newRow("6, by an edge") << 6 << edge << 2;
        QTest::newRow("18, by an edge") << 18 << edge << 1;
        QTest::newRow("18, by a corner") << 18 << corner << 2;
        QTest::newRow("26, by a corner") << 26 << corner << 1;
    }

    void neighbourhoodsAcrossPages()
    {
        QFETCH(int, neighbourhood);
        QFETCH(QString, last);
        QFETCH(int, regions);
        const QStringList empty{".....", ".....", ".....", ".....", "....."};
        const QStringList middle{".....", ".....", "..#..", ".....", "....."};
        const Drawing drawing({empty, middle, last.split('|')});
        const RegionCensus census = censusOf(drawing.volume(2), neighbourhood);
        QCOMPARE(census.neighbourhood, neighbourhood);
        // Two regions mean that the middle pixel stays an inner region of size 1 and the last page
        // holds a border region of size 1. One region means a single border region of size 2 and
        // nothing inner.
        const RegionCensus::ClassRegions& ones = census.classes[1];
        // Every region that reaches the last page touches the border.
        const std::uint64_t inner = ones.inner.count(1) ? ones.inner.at(1) : 0;
        QCOMPARE(inner, std::uint64_t(regions == 2 ? 1 : 0));
        QCOMPARE(ones.border.count(regions == 2 ? 1 : 2), std::size_t(1));
    }

    // A volume of one page is its page; a pixel on the first or last page
    // of a thicker volume touches the border, one inside it does not.
    void pagesOfAVolume()
    {
        const QStringList empty{"...", "...", "..."};
        const QStringList dot{"...", ".#.", "..."};
        QCOMPARE(regionsText(censusOf(Drawing({dot}).volume(2)).regions), "0:8b@0 1:1@4");
        // In a page of 9 pixels the dot is at 4, so on the second page its index is 9 + 4 = 13.
        // The background keeps 27 - 1 = 26 voxels.
        QCOMPARE(regionsText(censusOf(Drawing({empty, dot, empty}).volume(2), 6).regions),
                 "0:26b@0 1:1@13");
        QCOMPARE(regionsText(censusOf(Drawing({dot, empty}).volume(2), 6).regions),
                 "0:17b@0 1:1b@4");
    }

    // The census reads two pages at a time; a flood fill over the whole
    // volume must find the same regions.
    void volumesMatchAFloodFill_data()
    {
        QTest::addColumn<int>("neighbourhood");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("classes");
        for (const int n : {6, 18, 26}) {
            for (const int classes : {2, 3}) {
                QTest::addRow("%d, %d classes", n, classes) << n << 9 << classes;
            }
        }
        QTest::newRow("a page, 2 classes") << 26 << 1 << 2;
    }

    void volumesMatchAFloodFill()
    {
        QFETCH(int, neighbourhood);
        QFETCH(int, depth);
        QFETCH(int, classes);
        const int width = 13;
        const int height = 11;
        // The fixed seed, 1802 for 18 neighbours and 2 classes for example, repeats the same
        // volumes on each run with the same standard library, so a failure can be reproduced. The
        // trials share one generator and so get different volumes.
        std::mt19937 random(std::uint32_t(neighbourhood * 100 + classes));
        std::uniform_int_distribution<int> pick(0, classes - 1);
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<unsigned char> values(std::size_t(width * height * depth));
            for (unsigned char& v : values)
                v = static_cast<unsigned char>(pick(random));
            const RegionCensus census =
                censusOf(LabelVolume::ofClassIndices(values.data(), width, height, depth, classes),
                         neighbourhood);
            // The text includes the order, so the census must list its regions by first voxel, as
            // the flood fill does.
            QCOMPARE(regionsText(census.regions),
                     regionsText(floodFill(values, width, height, depth, neighbourhood)));
        }
    }

    void cancelledCensusCountsNothing()
    {
        const std::vector<unsigned char> values(64, 1);
        // The flag is set before the census starts, and the options hold only its address, so it
        // has to outlive the call. Because a cancelled census leaves classes empty, complete must
        // be checked before a class is looked up.
        const std::atomic<bool> cancel{true};
        ConnectedRegions::Options options;
        options.cancel = &cancel;
        const RegionCensus census = ConnectedRegions::census(
            LabelVolume::ofClassIndices(values.data(), 8, 8, 1, 2), options);
        QVERIFY(!census.complete);
        QVERIFY(census.classes.empty());
    }

    // Sizes 1, 2, 3 and 10 inside, 50 on the border, at least 2 pixels:
    // the percentiles of 2, 3 and 10 by numpy's linear rule.
    void summariesOfTheMeasuredRegions_data()
    {
        QTest::addColumn<QString>("unit");
        // The size of one pixel in the unit of the row: 0.5 × 0.25 = 0.125 when calibrated, and 1
        // when sizes stay in pixels.
        QTest::addColumn<double>("cell");
        QTest::newRow("pixels") << QString() << 1.0;
        QTest::newRow("micrometres") << QString("\u00b5m") << 0.125;
    }

    void summariesOfTheMeasuredRegions()
    {
        QFETCH(QString, unit);
        QFETCH(double, cell);
        ParticleCensus::Context context;
        context.file = "blobs.tif";
        context.page = 2;
        context.minimumSize = 2;
        if (!unit.isEmpty())
            context.calibration = {0.5, 0.25, unit.toStdString()};
        const std::vector<ParticleReportRow> rows = ParticleCensus::rows(
            censusOfSizes({{1, 1}, {2, 1}, {3, 1}, {10, 1}}, {{50, 1}, {1, 2}}), context);
        QCOMPARE(rows.size(), std::size_t(2));
        QVERIFY(!rows[0].measured());
        const ParticleReportRow& row = rows[1];
        QCOMPARE(row.gray, 255);
        // Regions below the minimum size are dropped wherever they lie: one of size 1 inside and
        // two on the border make 3. What remains is 2, 3 and 10 inside and 50 on the border, so 4
        // regions, 1 of them on the border.
        QCOMPARE(row.regions, std::uint64_t(4));
        QCOMPARE(row.borderRegions, std::uint64_t(1));
        QCOMPARE(row.droppedRegions, std::uint64_t(3));
        QCOMPARE(row.unit, unit.toStdString());
        // Only the inner regions are measured, because one cut off by the border has an unknown
        // full size: (2 + 3 + 10) / 3 = 5, without the 50.
        QCOMPARE(row.size.mean, 5.0 * cell);
        // With three sizes, the percentile p lies at position 2p: 0.1 gives 0.2, so 2 + 0.2 × (3 -
        // 2) = 2.2, and 0.9 gives 1.8, so 3 + 0.8 × (10 - 3) = 8.6.
        const double expected[] = {2.2, 2.5, 3.0, 6.5, 8.6};
        for (std::size_t q = 0; q < 5; ++q)
            QCOMPARE(row.size.percentiles[q], expected[q] * cell);
        // The diameter of the circle with the region's area, from area = pi * d² / 4.
        auto d = [&](double pixels) { return std::sqrt(4.0 * pixels * cell / M_PI); };
        QCOMPARE(row.diameter.mean, (d(2) + d(3) + d(10)) / 3.0);
        QCOMPARE(row.diameter.percentiles[2], d(3));
        // Percentiles are interpolated between the diameters themselves. In pixels, d(2) = 1.596
        // and d(3) = 1.954 give 1.775, whereas the diameter of the 25 % size of 2.5 would be
        // 1.784.
        QCOMPARE(row.diameter.percentiles[1], d(3) - (d(3) - d(2)) * 0.5);
    }

    // A volume's sizes are volumes, in unit cubed only with its page
    // spacing; one region gives every percentile its size.
    void volumesAreMeasuredInVoxelsOrCubedUnits_data()
    {
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("size");
        QTest::newRow("no spacing: voxels") << 0.0 << 8.0;
        // Eight voxels of 0.5 × 0.25 × 2 = 0.25 mm³ make 2 mm³. Without a spacing the size stays 8
        // and the unit is empty, although the pixel size is known.
        QTest::newRow("spacing 2") << 2.0 << 8.0 * 0.5 * 0.25 * 2.0;
    }

    void volumesAreMeasuredInVoxelsOrCubedUnits()
    {
        QFETCH(double, spacing);
        QFETCH(double, size);
        ParticleCensus::Context context;
        context.page = 0;
        context.calibration = {0.5, 0.25, "mm"};
        context.pageSpacing = spacing;
        const ParticleReportRow row =
            ParticleCensus::rows(censusOfSizes({{8, 1}}, {}, 5), context).back();
        QCOMPARE(row.unit, std::string(spacing > 0 ? "mm" : ""));
        QCOMPARE(row.pixelDepth, spacing);
        QCOMPARE(row.size.mean, size);
        for (const double p : row.size.percentiles)
            QCOMPARE(p, size);
        // The diameter of the sphere with the region's volume, from volume = pi * d³ / 6.
        QCOMPARE(row.diameter.mean, std::cbrt(6.0 * size / M_PI));
    }

    // A gray page as a run writes it: the rows of its classes.
    void grayPagesCountByTheirClasses()
    {
        // With three classes the grays 0, 127 and 255 are classes 0, 1 and 2. The two pixels of
        // 127 are in the upper corners, not joined and both on the border; the 255 is in the
        // centre, the one inner pixel.
        const std::vector<unsigned char> gray{127, 0, 127, 0, 255, 0, 0, 0, 0};
        ParticleCensus::Context context;
        const std::vector<ParticleReportRow> rows =
            ParticleCensus::count(LabelVolume::ofGray(gray.data(), 3, 3, 1, 3), context);
        QCOMPARE(rows.size(), std::size_t(3));
        QCOMPARE(rows[1].gray, 127);
        QCOMPARE(rows[1].regions, std::uint64_t(2));
        QCOMPARE(rows[1].borderRegions, std::uint64_t(2));
        QCOMPARE(rows[2].regions, std::uint64_t(1));
        QCOMPARE(rows[2].borderRegions, std::uint64_t(0));
        QCOMPARE(rows[2].size.mean, 1.0);
    }

    void csvAndJsonText()
    {
        ParticleCensus::Context context;
        context.file = "a, b.tif";
        context.calibration = {0.5, 0.25, "\u00b5m"};
        const std::vector<ParticleReportRow> rows =
            ParticleCensus::rows(censusOfSizes({{4, 2}}, {{9, 1}}), context);
        const QByteArray csv = QByteArray::fromStdString(ParticleReportWriter::csv(rows));
        const QList<QByteArray> lines = csv.split('\n');
        // The header, one row for each of the two classes, and the empty piece after the last line
        // break.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0],
                 QByteArray("file,page,width,height,depth,neighbourhood,class,gray,min_size,"
                            "regions,border_regions,dropped_regions,pixel_width,pixel_height,"
                            "pixel_depth,unit,size_mean,size_p10,size_p25,size_median,size_p75,"
                            "size_p90,diameter_mean,diameter_p10,diameter_p25,diameter_median,"
                            "diameter_p75,diameter_p90"));
        QCOMPARE(lines[1],
                 QByteArray("\"a, b.tif\",1,40,30,1,8,0,0,0,0,0,0,0.5,0.25,,\xc2\xb5m"
                            ",,,,,,,,,,,,"));
        // Two inner regions of 4 pixels at 0.125 each make every size value 0.5; the border region
        // of 9 adds to the counts only. The comparison stops before the diameters, which are not
        // round numbers.
        QVERIFY2(lines[2].startsWith("\"a, b.tif\",1,40,30,1,8,1,255,0,3,1,0,0.5,0.25,,\xc2\xb5m,"
                                     "0.5,0.5,0.5,0.5,0.5,0.5,"),
                 lines[2].constData());

        // The context is used again for a volume: page 0 and a cleared calibration must give null
        // for the page, the pixel size and the unit, and the empty census must give null for the
        // measured values.
        context.page = 0;
        context.calibration = {};
        const QJsonArray json = QJsonDocument::fromJson(
                                    QByteArray::fromStdString(ParticleReportWriter::json(
                                        ParticleCensus::rows(censusOfSizes({}, {}, 3), context))))
                                    .array();
        QCOMPARE(json.size(), 2);
        const QJsonObject object = json[1].toObject();
        QCOMPARE(object.keys().size(), int(ParticleReportWriter::columns().size()));
        for (const char* empty : {"page", "pixel_width", "unit", "size_mean", "diameter_p90"})
            QVERIFY2(object.value(empty).isNull(), empty);
        QCOMPARE(object.value("depth").toInt(), 3);
        QCOMPARE(object.value("neighbourhood").toInt(), 26);
        QCOMPARE(ParticleReportWriter::json({}), std::string("[]\n"));
    }
};

QTEST_GUILESS_MAIN(TestParticleCensus)
#include "tst_particlecensus.moc"
