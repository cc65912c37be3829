// The native module tirvane._tirvane: NativeConnection for the DB-API layer
// of tirvane/*.py, and the library's errors raised as that layer's exception
// classes (tirvane.exceptions.from_library picks the class).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "NativeConnection.h"
#include "tirvane/Error.h"

namespace py = pybind11;
using tirvane::python::NativeConnection;

PYBIND11_MODULE(_tirvane, m) {
  m.doc() = "Native part of the tirvane DB-API module";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const tirvane::Error& e) {
      const tirvane::ServerError& s = e.server();
      py::object error = py::module_::import("tirvane.exceptions")
                             .attr("from_library")(e.number(), s.number, e.source(), e.description(), s.severity,
                                                   s.state, s.line, s.procedure);
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    }
  });
  py::class_<NativeConnection>(m, "NativeConnection")
      .def(py::init<const std::string&, const std::string&, const std::string&, bool, int>(), py::arg("description"),
           py::arg("user"), py::arg("password"), py::arg("create"), py::arg("timeout"))
      .def("execute", &NativeConnection::execute, py::arg("sql"), py::arg("names"), py::arg("values"))
      .def("callproc", &NativeConnection::callProcedure, py::arg("name"), py::arg("arguments"))
      .def("begin", &NativeConnection::begin)
      .def("commit", &NativeConnection::commit)
      .def("rollback", &NativeConnection::rollback)
      .def("close", &NativeConnection::close)
      .def_property_readonly("in_transaction", &NativeConnection::inTransaction)
      .def_property_readonly("closed", &NativeConnection::closed);
}
