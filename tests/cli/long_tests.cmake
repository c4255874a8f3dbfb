# Read by ctest after the discovered Windows tests. Under Wine, creating a
# file makes a scan of its whole folder (a case-insensitive lookup of the new
# name), so the 10,050 pieces of the five-digit series cost time that grows
# with their square: minutes on a loaded machine. That test gets a time
# limit of its own and starts first, beside the rest of the suite.
set_tests_properties(TrelvoCliVerify.ASeriesJoinsPastNineThousandNineHundredNinetyNinePieces
                     PROPERTIES TIMEOUT 1200 COST 100000)
