// The viewer of report files, as a window or as text.
#include "host/qt/report_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <ostream>

#include "host/qt/application.h"
#include "host/qt/layout.h"

namespace kova::qt {

namespace {

QFont font_of(const saveas::PsrFont& f) { return qt::font_of(ui::Font{f.face, f.points, f.weight, false}); }

Qt::Alignment alignment_of(kova::Alignment a) {
  switch (a) {
    case kova::Alignment::Center:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case kova::Alignment::Right:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

QTableWidget* make_grid(const saveas::PsrReport& report, QWidget* parent) {
  const Table& t = report.table;
  auto* grid = new QTableWidget(static_cast<int>(t.rows.size()), static_cast<int>(t.columns.size()), parent);
  grid->setObjectName("grid");
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setFont(font_of(report.presentation.data_font));
  grid->horizontalHeader()->setFont(font_of(report.presentation.heading_font));
  grid->horizontalHeader()->setVisible(report.presentation.headings);
  QStringList headings;
  for (const Column& c : t.columns) headings << text_of(c.heading.empty() ? c.name : c.heading);
  grid->setHorizontalHeaderLabels(headings);
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      QString text = c < t.rows[r].size() ? text_of(t.rows[r][c].as_text()) : QString();
      auto* item = new QTableWidgetItem(text);
      item->setTextAlignment(alignment_of(t.columns[c].alignment));
      grid->setItem(static_cast<int>(r), static_cast<int>(c), item);
    }
  }
  grid->resizeColumnsToContents();
  return grid;
}

}  // namespace

QWidget* make_report_view(const saveas::PsrReport& report) {
  auto* view = new QWidget;
  view->setWindowTitle(text_of(report.table.title.empty() ? std::string("Report") : report.table.title));
  auto* layout = new QVBoxLayout(view);
  auto* title = new QLabel(text_of(report.table.title), view);
  title->setObjectName("title");
  title->setFont(font_of(report.presentation.title_font));
  title->setVisible(!report.table.title.empty());
  layout->addWidget(title);
  layout->addWidget(make_grid(report, view), 1);
  view->resize(720, 480);
  return view;
}

int run_report_view(host::CommandContext& c) {
  std::vector<std::string> args(c.words.begin() + 1, c.words.end());
  bool as_text = !args.empty() && args.front() == "-t";
  if (as_text) args.erase(args.begin());
  if (args.size() != 1) {
    c.err << "kova-host: view [-t] FILE\n";
    return 2;
  }
  std::string error;
  auto report = saveas::read_psr(args.front(), &error);
  if (!report) {
    c.err << "kova-host: cannot show " << args.front() << ": " << error << "\n";
    return 1;
  }
  if (as_text || !has_display()) {
    c.out << saveas::render_text_grid(report->table, report->presentation.headings);
    return 0;
  }
  QApplication& app = application();
  std::unique_ptr<QWidget> view(make_report_view(*report));
  view->show();
  return app.exec();
}

}  // namespace kova::qt
