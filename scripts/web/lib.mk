# Compiles one library from a fixed list of sources for wasm32-emscripten and
# archives it. Called by build-deps.sh:
#   make -f lib.mk SRC=<source root> LIST=<sources.txt> OBJ=<object folder> \
#        LIB=<lib.a> CC='<compiler and emcc's flags>' CFLAGS='...'
# CC is the clang that emcc runs, with `emcc --cflags`: the same command emcc
# would run, without starting emcc's Python for every file.
# Objects mirror the source paths, so files of the same name in different
# folders stay apart; `emar q` keeps every member even where names repeat.
SOURCES := $(shell sed -e 's/\#.*//' -e '/^[[:space:]]*$$/d' $(LIST))
OBJECTS := $(patsubst %.c,$(OBJ)/%.o,$(SOURCES))
CC ?= emcc
EMAR ?= emar

$(LIB): $(OBJECTS)
	@rm -f $@
	@$(EMAR) qc $@ $^
	@$(EMAR) s $@
	@echo "  AR $(notdir $@) ($(words $(OBJECTS)) objects)"

$(OBJ)/%.o: $(SRC)/%.c
	@mkdir -p $(dir $@)
	@echo "  CC $*.c"
	@$(CC) $(CFLAGS) -c $< -o $@

.DELETE_ON_ERROR:
