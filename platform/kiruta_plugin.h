/* The public records that KIRUTA exchanges with programs and plug-ins built
   apart from it. Every field has a fixed width and offset (checked below),
   little-endian, so that a partner written in C or another language reads
   the same bytes.

   Plug-ins are Linux shared objects named kr<kind>.so (kind read, sim,
   load, mod, save; also with 1, 2 or 3 after the kind), zuvudez.so,
   kreditor.so and krsync.so, loaded only from the program's own folder.
   Each entry is a plain C function named KR<KIND><ENTRY> in capitals (or
   the same with a leading underscore); every argument is passed by
   pointer. The host calls them from its one user-interface thread only.
   Texts are CP932 bytes and must end with a NUL inside their buffer;
   paths are the operating system's. An entry must not throw or call
   exit(): a crash inside a plug-in ends the program. */
#ifndef KIRUTA_PLUGIN_H
#define KIRUTA_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* "SYNC MODE" MAPFILE: the position record a partner program reads before
   every block. state 1: the copy wrote its position and waits; the partner
   writes 0 to let it run the block; 2: the copy's run has ended. The state
   is written last, so line and position are whole whenever it reads 1. */
typedef struct SyncPositionRecord {
  int32_t state;
  int32_t line;       /* the NC reader's current line */
  double position[3]; /* the control point X, Y, Z */
  uint8_t unused[88];
} SyncPositionRecord;

/* ---- buffer sizes (bytes, NUL included) --------------------------------- */
#define KR_SUFFIX_BYTES 10       /* ".abc" or ".a;.b": suffixes of the files a plug-in handles */
#define KR_COLOUR_TEXT_BYTES 40  /* reader: the name of its path colour */
#define KR_TEXT_BYTES 50         /* descriptions (KIND) and menu texts (MENUITEM) */
#define KR_NAME_BYTES 256        /* tool names, reader element texts, editor program and option */
#define KR_EXTRA_BYTES 800       /* the reader's two extra buffers, handed on to simulations */
#define KR_OFFSET_ENTRIES 1000   /* D and H offset tables, index 0-999 */
#define KR_WORK_OFFSET_ENTRIES 201 /* 0 external, 1-6 G54-G59, 7-200 G54.1 P1-P194 */
#define KR_ARBOR_SECTIONS 10

/* Colours are 0x00BBGGRR (red in the low byte). */
typedef uint32_t KrColour;

/* Path element kinds of KRREADPATH; 1000 + n is a change to tool n. */
enum { KR_PATH_RAPID = 0, KR_PATH_LINE = 1, KR_PATH_CW = 2, KR_PATH_CCW = 3, KR_PATH_TOOL_CHANGE = 1000 };

/* ---- the tool in plug-in form ---------------------------------------------
   type_code: a tool type (0 general, 1 ball, 2 flat, 3 bull, 4 taper ball,
   5 vertical, 6 oval, 7 T-throw, 9 radius mill, 99 scriber); plus 100 when
   taper[1] (the taper diameter) is given; 1000 a general tool with
   bottom[1]; 1100 a general tool with bottom[1] and taper[1].
   corner: R, and for T-throw tools its second corner value. taper: side
   taper angle (degrees), taper diameter. extra: the vertical value, or the
   two T-throw extra values. Lengths in mm. The host passes a pointer to
   each field, in this order. */
typedef struct KrToolForm {
  int32_t type_code;
  float diameter;
  float corner[2];
  float corner_centre_offset;
  float radial_corner_radius;
  float bottom_angle;
  float taper[2];
  float extra[2];
  float effective_length;
  float bottom_second; /* host side only (codes 1000, 1100); never passed */
} KrToolForm;

/* The tool length: the length kind (1 LENGTH, 2 LENGTH2, 3 LENGTH3, ...),
   values 1-3 of the length line, and the three-value form: value 6 (the
   holder diameter), and for LENGTH3 also values 4 and 5. */
typedef struct KrLengthForm {
  int32_t kind;
  float values[3];
  float form[3];
} KrLengthForm;

/* The arbor (holder) shape: defined flag, kind (0 pairs, 1 steps, 2
   triples), count of sections, diameters (triples: the start diameter
   first), lengths and section codes. */
typedef struct KrArborForm {
  int32_t defined;
  int32_t kind;
  int32_t count;
  float diameters[KR_ARBOR_SECTIONS + 1];
  float lengths[KR_ARBOR_SECTIONS];
  int32_t section_codes[KR_ARBOR_SECTIONS];
} KrArborForm;

/* ---- entries, by kind --------------------------------------------------
   Common: INIT(int32_t *ok): preset to 1; 0 makes the host unload the
   plug-in. FREE(void): called once before unloading. KIND and MENUITEM
   get *english (1 English texts, 0 Japanese) and a 50-byte buffer. */
typedef void (*KrInitEntry)(int32_t* ok);
typedef void (*KrFreeEntry)(void);
typedef void (*KrTextEntry)(int32_t* english, char text[KR_TEXT_BYTES]);
typedef void (*KrSuffixEntry)(char suffix[KR_SUFFIX_BYTES]);
typedef void (*KrOkEntry)(int32_t* ok);

/* Tool, length and arbor entries of readers (KRREADTOOL, ...) and
   simulations (KRSIMGETTOOL, ...): pointers into the host's records. */
typedef void (*KrToolEntry)(int32_t* type_code, float* diameter, float corner[2], float* corner_centre_offset,
                            float* radial_corner_radius, float* bottom_angle, float taper[2], float extra[2],
                            float* effective_length, char name[KR_NAME_BYTES], float* shift, int32_t* pen);
typedef void (*KrToolLengthEntry)(int32_t* kind, float* value1, float* value2, float* value3, float form[3]);
typedef void (*KrArborEntry)(int32_t* defined, int32_t* kind, int32_t* count, float diameters[KR_ARBOR_SECTIONS + 1],
                             float lengths[KR_ARBOR_SECTIONS], int32_t section_codes[KR_ARBOR_SECTIONS]);

/* read: KRREADSUFFIX (probe), KRREADINIT, KRREADKIND (mandatory),
   KRREADPATHCOLOR, KRREADTOTALBLOCK, KRREADOPEN, KRREADTOOL, KRREADTOOLLEN,
   KRREADARBOR, KRREADSTARTPOINT, KRREADPATH (mandatory), KRREADCLOSE,
   KRREADFREE. PATH gives one element per call: its line (0: one after the
   last), kind, text, end point, arc centre, plane (17, 18, 19; negative for
   a reversed plane), feed, two buffers and *more (0: no element, the
   program has ended). */
typedef void (*KrReadPathColorEntry)(KrColour* colour, char text[KR_COLOUR_TEXT_BYTES]);
typedef void (*KrReadTotalBlockEntry)(const char* nc_file, uint32_t* total);
typedef void (*KrReadOpenEntry)(const char* nc_file);
typedef void (*KrReadStartPointEntry)(double start[3]);
typedef void (*KrReadPathEntry)(int32_t* line, int32_t* kind, char text[KR_NAME_BYTES], double end_point[3],
                                double arc_centre[3], int32_t* plane, double* feed, char extra1[KR_EXTRA_BYTES],
                                char extra2[KR_EXTRA_BYTES], int32_t* more);
typedef void (*KrReadCloseEntry)(void);

/* sim: KRSIMMENUITEM (probe), KRSIMINIT, KRSIMPARAMETER, KRSIMPATHTYPE,
   KRSIMGETWORK (mandatory), KRSIMSTART, KRSIMGETTOOL, KRSIMGETTOOLLEN,
   KRSIMGETARBOR, KRSIMCUTWORK (mandatory), KRSIMEND, KRSIMFREE. The grid:
   node (i, j) lies at origin + (i, j) * pitch, arrays row-major, index
   i + j * nx; the buffers stay valid until KRSIMEND. CUTWORK: *ok 0 ends
   the run, negative ends it with alarm -ok. */
typedef void (*KrSimPathTypeEntry)(int32_t* arcs_whole, int32_t* plane_arcs_whole, int32_t* helices_whole);
typedef void (*KrSimGetWorkEntry)(double stock_top_corner[3], double grid_origin[3], double* pitch, int32_t* nx,
                                  int32_t* ny, float* heights, uint8_t* attributes, int32_t* line_numbers,
                                  int32_t* ok);
typedef void (*KrSimCutWorkEntry)(int32_t* line, int32_t* kind, double start[3], double end[3], double centre[3],
                                  int32_t* plane, double* feed, char extra[KR_EXTRA_BYTES], int32_t* ok);
typedef void (*KrSimEndEntry)(void);

/* load: KRLOADSUFFIX (probe), KRLOADINIT, KRLOADKIND (mandatory),
   KRLOADPARAMETER, KRLOADSTARTPOINT, KRLOADGETWORKSIZE (mandatory),
   KRLOADLOADWORK (mandatory), KRLOADFREE. GETWORKSIZE: the model's box
   (upper corner, origin) and in *pitch its grid pitch (0 leaves it to the
   host, negative cancels). LOADWORK fills nx * ny nodes; the counts and
   pitch must stay as passed. STARTPOINT: *mode 0 box top, 1 current, 2 the
   point given. */
typedef void (*KrLoadStartPointEntry)(int32_t* mode, double point[3]);
typedef void (*KrLoadGetWorkSizeEntry)(const char* path, double stock_top_corner[3], double grid_origin[3],
                                       double* pitch);
typedef void (*KrLoadLoadWorkEntry)(const char* path, double* pitch, int32_t* nx, int32_t* ny, float* heights,
                                    uint8_t* attributes, int32_t* line_numbers);

/* mod: KRMODMENUITEM (probe), KRMODINIT, KRMODPARAMETER,
   KRMODGETBASICMODEL, KRMODMODWORK (mandatory), KRMODFREE. MODWORK changes
   the grid in place; it may lower nx and ny (never raise their product) and
   change the pitch. line_numbers is null when the host keeps none. */
typedef void (*KrGetBasicModelEntry)(float* basic_heights);
typedef void (*KrModModWorkEntry)(double stock_top_corner[3], double grid_origin[3], double* pitch, int32_t* nx,
                                  int32_t* ny, float* heights, uint8_t* attributes, int32_t* line_numbers,
                                  int32_t* ok);

/* save: KRSAVESUFFIX (probe), KRSAVEINIT, KRSAVEKIND (mandatory),
   KRSAVEPARAMETER, KRSAVEGETBASICMODEL, KRSAVEGETSAVELEVEL,
   KRSAVESAVEWORK (mandatory), KRSAVEFREE. */
typedef void (*KrSaveGetSaveLevelEntry)(int32_t* save_level);
typedef void (*KrSaveSaveWorkEntry)(const char* path, double stock_top_corner[3], double grid_origin[3],
                                    double* pitch, int32_t* nx, int32_t* ny, float* heights, uint8_t* attributes,
                                    int32_t* line_numbers);

/* NC communication ("zuvudez"): ZUVUDEZTOOL or ZUVUDEZTOOLF (probe: either),
   ZUVUDEZTOOLLEN(F), ZUVUDEZARBOR(F), ZUVUDEZINIT, ZUVUDEZFREE. The block
   forms get the block text, the F forms the NC file's path. *status: 0
   nothing changed, 1 adopt the record, 2 never ask again for this program. */
typedef void (*KrNcComToolEntry)(const char* text, int32_t* type_code, float* diameter, float corner[2],
                                 float* corner_centre_offset, float* radial_corner_radius, float* bottom_angle,
                                 float taper[2], float extra[2], float* effective_length,
                                 char name[KR_NAME_BYTES], float* shift, int32_t* pen, int32_t* status);
typedef void (*KrNcComToolLengthEntry)(const char* text, int32_t* kind, float* value1, float* value2,
                                       float* value3, float form[3], int32_t* status);
typedef void (*KrNcComArborEntry)(const char* text, int32_t* defined, int32_t* kind, int32_t* count,
                                  float diameters[KR_ARBOR_SECTIONS + 1], float lengths[KR_ARBOR_SECTIONS],
                                  int32_t section_codes[KR_ARBOR_SECTIONS], int32_t* status);

/* editor ("kreditor"): KREDITORFINDWINDOW (probe), KREDITOREXECPROGRAM,
   KREDITOREXECOPTION, KREDITORTOP, KREDITORDOWN, KREDITORDOWN2,
   KREDITORJUMP, KREDITORJUMP2, KREDITOREXIT. The 2 forms get the byte
   offset or progress counter, the others the line. */
typedef void (*KrEditorFindWindowEntry)(const char* nc_file, int32_t* follow);
typedef void (*KrEditorTextEntry)(char text[KR_NAME_BYTES]);
typedef void (*KrEditorLineEntry)(int32_t* line);
typedef void (*KrEditorPositionEntry)(uint64_t* position);
typedef void (*KrEditorExitEntry)(int32_t* kind);

/* sync ("krsync"): KRSYNCGET or KRSYNCPUT (probe: either), KRSYNCINIT,
   KRSYNCGETNAME, KRSYNCFREE. GET fills the tables (and *write_ctl 1 asks
   the host to write them back to its controller file); PUT hands them
   over. GETNAME: *enabled 0 hides the GET and PUT boxes. */
typedef void (*KrSyncTablesEntry)(float d_wear[KR_OFFSET_ENTRIES], float d_geometry[KR_OFFSET_ENTRIES],
                                  float h_wear[KR_OFFSET_ENTRIES], float h_geometry[KR_OFFSET_ENTRIES],
                                  double work_offsets[KR_WORK_OFFSET_ENTRIES][3], int32_t* write_ctl);
typedef void (*KrSyncGetNameEntry)(const char* machine_name, int32_t* enabled);

#ifdef __cplusplus
}
static_assert(sizeof(SyncPositionRecord) == 120, "position record size");
static_assert(offsetof(SyncPositionRecord, line) == 4, "position record line");
static_assert(offsetof(SyncPositionRecord, position) == 8, "position record position");
static_assert(offsetof(SyncPositionRecord, unused) == 32, "position record tail");
static_assert(sizeof(KrColour) == 4, "colour");
static_assert(sizeof(KrToolForm) == 52, "tool form size");
static_assert(offsetof(KrToolForm, diameter) == 4, "tool form D");
static_assert(offsetof(KrToolForm, corner) == 8, "tool form corner pair");
static_assert(offsetof(KrToolForm, bottom_angle) == 24, "tool form bottom angle");
static_assert(offsetof(KrToolForm, taper) == 28, "tool form taper pair");
static_assert(offsetof(KrToolForm, extra) == 36, "tool form extra pair");
static_assert(offsetof(KrToolForm, effective_length) == 44, "tool form L");
static_assert(sizeof(KrLengthForm) == 28, "length form size");
static_assert(offsetof(KrLengthForm, form) == 16, "length form values");
static_assert(sizeof(KrArborForm) == 136, "arbor form size");
static_assert(offsetof(KrArborForm, diameters) == 12, "arbor diameters");
static_assert(offsetof(KrArborForm, lengths) == 56, "arbor lengths");
static_assert(offsetof(KrArborForm, section_codes) == 96, "arbor section codes");
static_assert(sizeof(float[KR_OFFSET_ENTRIES]) == 4000, "offset table");
static_assert(sizeof(double[KR_WORK_OFFSET_ENTRIES][3]) == 4824, "work offsets");
#else
_Static_assert(sizeof(SyncPositionRecord) == 120, "position record size");
_Static_assert(sizeof(KrToolForm) == 52, "tool form size");
_Static_assert(sizeof(KrArborForm) == 136, "arbor form size");
#endif

#endif
