#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the map exports of one plot with GDAL, as a GIS user's tools read them.

Usage: check_map_geometry.py GEOJSON KML SCRATCH_DIR

Every polygon must be valid by OGC rules (GEOS through OGR), its exterior ring must run
counterclockwise, the polygon layers must hold polygons only, the KML's "band" must read as an
integer and "maxNm" as a real, and both files must convert to an ESRI Shapefile. Prints one
line per band checked ("FILE band N ok") and one line per fault; exits 1 on any fault.
"""
import os
import subprocess
import sys

from osgeo import gdal, ogr

gdal.UseExceptions()
ogr.UseExceptions()


def signed_area(ring):
    total = 0.0
    n = ring.GetPointCount()
    for i in range(n - 1):
        x1, y1 = ring.GetX(i), ring.GetY(i)
        x2, y2 = ring.GetX(i + 1), ring.GetY(i + 1)
        total += x1 * y2 - x2 * y1
    return total / 2.0


def check_layer(path, layer, faults, typed):
    defn = layer.GetLayerDefn()
    if typed:
        for name, kind in (("band", ogr.OFTInteger), ("maxNm", ogr.OFTReal)):
            index = defn.GetFieldIndex(name)
            if index < 0:
                faults.append(f"{path}: layer {layer.GetName()} has no field {name}")
            elif defn.GetFieldDefn(index).GetType() != kind:
                faults.append(f"{path}: field {name} is "
                              f"{defn.GetFieldDefn(index).GetTypeName()}")
    for feature in layer:
        geometry = feature.GetGeometryRef()
        band = feature.GetField("band")
        if geometry is None or geometry.GetGeometryType() != ogr.wkbPolygon:
            faults.append(f"{path}: band {band}: not a polygon")
            continue
        if not geometry.IsValid():
            faults.append(f"{path}: band {band}: invalid polygon")
            continue
        if signed_area(geometry.GetGeometryRef(0)) <= 0:
            faults.append(f"{path}: band {band}: exterior ring not counterclockwise")
            continue
        print(f"{os.path.basename(path)} band {band} ok")


def main():
    geojson, kml, scratch = sys.argv[1:4]
    faults = []
    gj = ogr.Open(geojson)
    if gj.GetLayerCount() != 1:
        faults.append(f"{geojson}: {gj.GetLayerCount()} layers")
    check_layer(geojson, gj.GetLayer(0), faults, typed=False)

    km = gdal.OpenEx(kml, gdal.OF_VECTOR, allowed_drivers=["LIBKML"])
    names = [km.GetLayer(i).GetName() for i in range(km.GetLayerCount())]
    if names != ["Range", "Site"]:
        faults.append(f"{kml}: layers {names}")
    else:
        check_layer(kml, km.GetLayerByName("Range"), faults, typed=True)
        site = km.GetLayerByName("Site")
        points = [f.GetGeometryRef().GetGeometryType() for f in site]
        if points != [ogr.wkbPoint] and points != [ogr.wkbPoint25D]:
            faults.append(f"{kml}: site layer holds {points}")

    for source, layer in ((geojson, None), (kml, "Range")):
        out = os.path.join(scratch, os.path.basename(source) + ".shp")
        command = ["ogr2ogr", "-f", "ESRI Shapefile", out, source]
        if layer:
            command.append(layer)
        run = subprocess.run(command, capture_output=True, text=True)
        if run.returncode != 0 or not os.path.exists(out):
            faults.append(f"{source}: ogr2ogr failed: {run.stderr.strip()}")

    for fault in faults:
        print("FAULT " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
