# The one table of the layers: each library and the libraries its code sees
# (their interfaces, and what those see in turn). The build makes each
# library's include path and links from it (cmake/kova.cmake), and
# tests/layers checks every library against it. No library sees one above
# it or beside it that is not in its row.
#
#           library          libraries below it
kova_layer(kova_data)
kova_layer(kova_os          kova_data)
kova_layer(kova_ui          kova_os)
kova_layer(kova_sql         kova_data)
kova_layer(kova_saveas      kova_data kova_os)
kova_layer(kova_datawindow  kova_sql kova_saveas)
kova_layer(kova_frame       kova_ui kova_sql kova_datawindow kova_os)
kova_layer(kova_schema      kova_sql)
kova_layer(fmtexport        kova_frame kova_datawindow)
kova_layer(dumptool         kova_frame)
kova_layer(acctadmin        kova_frame)
kova_layer(legacyload       kova_frame)
kova_layer(pwdtool          kova_frame)
# The dump utility drives the engines' own client tools with the session's logon rules,
# and imports only what the district's schema declares.
kova_layer(kova_dumputil    kova_sql kova_os kova_schema)
kova_layer(kova_launcher    kova_frame kova_schema)
kova_layer(kova_host        kova_launcher kova_saveas)
kova_layer(kova_qt          kova_host kova_saveas)
